// One row of the table scripts/ts-to-cpp.py generates from i18n/*.ts.
#pragma once

#include <cstddef>

namespace vpdiag::i18n {

struct TsEntry {
    const char* context;
    const char* source;
    const char* translation;
};

namespace generated {
extern const TsEntry kTs_en[];
extern const std::size_t kTs_enCount;
extern const TsEntry kTs_ru[];
extern const std::size_t kTs_ruCount;
}  // namespace generated

}  // namespace vpdiag::i18n
