// The History window: the readings newest first, a page at a time, one
// pump's fault answers side by side, and the history as CSV. A window of its
// own beside the main one, made when "History…" is first chosen and hidden,
// not destroyed, when closed; each time it is shown it lists the history
// afresh. What it shows comes from the HistoryPresenter.
#pragma once

#include <windows.h>

#include <string>

#include "presentation/history_presenter.h"
#include "win32/file_dialogs.h"

namespace vpdiag::win32 {

class HistoryWindow {
  public:
    // `store` (the UI thread's) must outlive the window.
    HistoryWindow(HistoryStore& store, HWND owner, UINT dpi, UiLanguage language,
                  SaveAsker askSave);
    ~HistoryWindow();
    HistoryWindow(const HistoryWindow&) = delete;
    HistoryWindow& operator=(const HistoryWindow&) = delete;

    // Lists the newest readings and shows the window in front.
    void Show();
    void SetLanguage(UiLanguage language);
    HWND Window() const { return hwnd_; }
    HWND List() const { return list_; }
    HWND PumpList() const { return pump_; }
    presentation::HistoryPresenter& Presenter() { return presenter_; }

  private:
    static LRESULT CALLBACK Procedure(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
    LRESULT Handle(UINT msg, WPARAM wp, LPARAM lp);
    void Layout();
    int Scale(int v) const { return MulDiv(v, static_cast<int>(dpi_), 96); }
    void Retranslate();
    void FillList();
    void AppendRows(int from);
    void ShowPump(const presentation::HistoryPresenter::PumpTable& table);
    void Compare();
    void More();
    void Export();
    void ShowStatus();

    presentation::HistoryPresenter presenter_;
    SaveAsker askSave_;
    HWND hwnd_ = nullptr;
    HWND list_ = nullptr;
    HWND pumpTitle_ = nullptr;
    HWND pump_ = nullptr;
    HWND status_ = nullptr;
    HWND compare_ = nullptr;
    HWND export_ = nullptr;
    HWND more_ = nullptr;
    HWND close_ = nullptr;
    HFONT font_ = nullptr;
    UINT dpi_ = 96;
};

}  // namespace vpdiag::win32
