// The one window, Qt Widgets: the widgets of form1.ui (generated from the
// presentation's layout table) showing what the presenter decides, and the
// handlers forwarded to it. What only Qt does stays here: the pixel fonts,
// the menus as QActions, the message boxes, accessibility, the trace window,
// and the Tools menu's reports, printing and history (ReadingsController).
#pragma once

#include <QHash>
#include <QList>
#include <QMainWindow>
#include <QPointer>
#include <QString>
#include <cstdint>
#include <memory>
#include <vector>

#include "clock/clock.h"
#include "i18n/translations.h"
#include "port/transport.h"
#include "presentation/presenter.h"
#include "presentation/settings.h"
#include "presentation/view.h"
#include "session/session.h"
#include "trace/writer.h"

class QAction;
class QTimer;

namespace Ui {
class Form1;
}

namespace vpdiag {

class TraceWindow;
class ReadingsController;

// The window's settings in QSettings (the application's organisation and name).
class QtSettings : public presentation::Settings {
  public:
    std::optional<std::string> Get(std::string_view key) const override;
    void Set(std::string_view key, const std::string& value) override;
};

class Form1 : public QMainWindow, private presentation::View {
    Q_OBJECT
  public:
    // `factory` opens the line for a port name; `clock` keeps the link's time.
    // FormCreate runs in here, so its error box comes before the window is shown.
    explicit Form1(TransportFactory factory, Clock& clock = SystemClock(),
                   Session::Options options = {}, QWidget* parent = nullptr);
    ~Form1() override;

    Session& session() { return presenter_->GetSession(); }
    presentation::Form1Presenter& presenter() { return *presenter_; }
    // The port name whose menu item carries the tick; empty when none does.
    QString tickedPort() const;
    ReadingsController& readings() { return *readings_; }

  public slots:
    void Exit1Click() { presenter_->Exit1Click(); }
    void About1Click() { presenter_->About1Click(); }
    void Zelvansoftware1Click() { presenter_->Zelvansoftware1Click(); }
    void Image1Click() { presenter_->Image1Click(); }
    void GroupBox2Click() { presenter_->GroupBox2Click(); }
    void Button3Click() { presenter_->Button3Click(); }
    void Button4Click() { presenter_->Button4Click(); }
    void Button1Click() { presenter_->Button1Click(); }
    void timer1Timer() { presenter_->timer1Timer(); }
    void Timer2Timer() { presenter_->Timer2Timer(); }
    void Com11Click() { presenter_->PortChosen("Com1"); }
    void Com21Click() { presenter_->PortChosen("Com2"); }
    void com31Click() { presenter_->PortChosen("Com3"); }
    void Com41Click() { presenter_->PortChosen("Com4"); }
    void AboutVpdiag1Click() { presenter_->AboutVpdiag1Click(); }
    void FormResize();

  protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    // presentation::View.
    void SetText(std::string_view name, const std::string& text) override;
    std::string Text(std::string_view name) const override;
    void SetVisible(std::string_view name, bool visible) override;
    void SetEnabled(std::string_view name, bool enabled) override;
    void SetChecked(std::string_view name, bool checked) override;
    void SetHint(std::string_view name, const std::string& hint) override;
    void SetAccessible(std::string_view name, const std::string& accessibleName,
                       const std::string& description) override;
    void SwitchTimer(Timer t, bool on) override;
    void SetPortMenu(const std::vector<presentation::PortMenuItem>& fixed,
                     const std::vector<presentation::PortMenuItem>& extras) override;
    void SetStatusLine(const presentation::StatusLine& status) override;
    bool Confirm(const std::string& title, const std::string& text) override;
    void ShowMessage(presentation::MessageKind kind, const std::string& title,
                     const std::string& text) override;
    void FocusAtStart(std::string_view name) override;
    void RepaintNow(std::string_view name) override;
    void OpenWebPage(const std::string& address) override;
    void CloseWindow() override;

    QObject* Find(std::string_view name) const;
    QWidget* Widget(std::string_view name) const;
    void ApplyPixelFonts();
    void WidenCaption(QWidget* label);
    void PlaceStatusLine();
    void ShowStatusText();
    void ConnectHandlers();
    void RestoreTicks();
    // The session's options as the window runs it: the trace, the readings.
    Session::Options WindowOptions(Session::Options options, Clock& clock);
    void OpenTraceWindow();
    void UseLanguage(UiLanguage lang);

    std::unique_ptr<Ui::Form1> ui_;
    QHash<QString, QObject*> named_;    // the widgets and actions by object name
    QHash<QString, int> storedWidths_;  // the captions' widths as laid out
    QTimer* timer1_ = nullptr;
    QTimer* Timer2_ = nullptr;
    QList<QAction*> portExtras_;  // separator, ports present, "Demo"
    std::vector<bool> ticks_;     // of Com1 ... Com4 and the extras, as last set
    QString tickedPort_;
    presentation::StatusLine status_;
    QtSettings settings_;
    Translators translators_;
    // The protocol trace of this session; none when its file cannot be made.
    std::unique_ptr<trace::Recorder> recorder_;
    QPointer<TraceWindow> traceWindow_;
    ReadingsController* readings_;  // a child of the window
    // Last: it owns the session, whose port thread reaches the presenter.
    std::unique_ptr<presentation::Form1Presenter> presenter_;
};

}  // namespace vpdiag
