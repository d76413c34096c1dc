#include "win32/accessibility.h"

#include <initguid.h>  // the property ids below, defined in this file
#include <objbase.h>
#include <oleacc.h>

namespace vpdiag::win32 {

Accessibility::Accessibility() {
    // A second start on a thread that has one already succeeds too (S_FALSE)
    // and must be ended as well; another model on it leaves COM as it was.
    comStarted_ = SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED));
    void* services = nullptr;
    if (SUCCEEDED(CoCreateInstance(CLSID_AccPropServices, nullptr, CLSCTX_INPROC_SERVER,
                                   IID_IAccPropServices, &services)))
        services_ = static_cast<IAccPropServices*>(services);
}

Accessibility::~Accessibility() {
    if (services_) {
        for (const auto& [control, texts] : texts_) {
            MSAAPROPID props[] = {PROPID_ACC_NAME, PROPID_ACC_DESCRIPTION};
            services_->ClearHwndProps(control, OBJID_CLIENT, CHILDID_SELF, props, 2);
        }
        services_->Release();
    }
    if (comStarted_) CoUninitialize();
}

void Accessibility::Set(HWND control, const Texts& texts) {
    if (!control) return;
    Texts& kept = texts_[control];
    if (kept == texts) return;
    kept = texts;
    if (!services_) return;
    const std::pair<const MSAAPROPID*, const std::wstring*> props[] = {
        {&PROPID_ACC_NAME, &texts.name}, {&PROPID_ACC_DESCRIPTION, &texts.description}};
    for (const auto& [prop, text] : props) {
        if (text->empty()) {
            MSAAPROPID id = *prop;
            services_->ClearHwndProps(control, OBJID_CLIENT, CHILDID_SELF, &id, 1);
        } else {
            services_->SetHwndPropStr(control, OBJID_CLIENT, CHILDID_SELF, *prop, text->c_str());
        }
    }
}

Accessibility::Texts Accessibility::Of(HWND control) const {
    const auto it = texts_.find(control);
    return it == texts_.end() ? Texts{} : it->second;
}

}  // namespace vpdiag::win32
