// The history is the workshop's own: its folders and files are readable by
// their owner alone. The POSIX modes live in private_files_posix.cpp.
#pragma once

#include <QString>

namespace vpdiag {

// Makes `folder` and any missing folder above it, each new one for the owner
// alone (0700). True when the folder exists afterwards.
bool MakePrivateFolder(const QString& folder);
// Creates `file` for the owner alone (0600) if it does not exist; an existing
// file that others may read or write is narrowed to its owner.
void MakePrivateFile(const QString& file);
// The user's home folder: $HOME, or else the account's own (never a shared
// folder such as / or /tmp); empty when neither is known.
QString UserHomeFolder();

}  // namespace vpdiag
