// The one window: controls and menu from form1.ui and the handlers, over the
// session that holds the shared state, the serial port and the link.
#pragma once

#include <QList>
#include <QMainWindow>
#include <QPointer>
#include <QString>
#include <atomic>
#include <cstdint>
#include <memory>
#include <utility>

#include "app/error_box.h"
#include "app/language.h"
#include "app/window_display.h"
#include "clock/clock.h"
#include "dialogue/observer_fan_out.h"
#include "port/transport.h"
#include "session/session.h"
#include "trace/writer.h"

class QAction;
class QLabel;
class QActionGroup;
class QTimer;

namespace Ui {
class Form1;
}

namespace vpdiag {

class TraceWindow;
class ReadingsController;

// The maker's web page: a setting (QSettings key) with this default.
inline constexpr char kWebAddressKey[] = "maker/webAddress";
inline constexpr char kDefaultWebAddress[] = "https://zelvan-software.example/";

class Form1 : public QMainWindow {
    Q_OBJECT
  public:
    // `factory` opens the line for a port name; `clock` keeps the link's time.
    // FormCreate runs in here, under the error-box wrapper, so its box comes
    // before the window is shown.
    explicit Form1(TransportFactory factory, Clock& clock = SystemClock(),
                   Session::Options options = {}, QWidget* parent = nullptr);
    ~Form1() override;

    Session& session() { return session_; }
    // The port name whose menu item carries the tick; empty when none does.
    const QString& tickedPort() const { return tickedPort_; }
    ReadingsController& readings() { return *readings_; }
    Language& language() { return language_; }

  public slots:
    void FormResize();
    void Exit1Click();
    void About1Click();
    void Zelvansoftware1Click();
    void Image1Click();
    void GroupBox2Click();
    void Button3Click();
    void Button4Click();
    // "Clear errors": asks first, then queues the clear request.
    void Button1Click();
    void timer1Timer();
    void Timer2Timer();
    void Com11Click();
    void Com21Click();
    void com31Click();
    void Com41Click();
    void t50Click();
    void t51Click();
    void t52Click();
    void t53Click();
    void t54Click();
    void t55Click();
    void t56Click();
    void t57Click();
    void t58Click();
    void t59Click();
    void t5aClick();
    void t5bClick();
    void t5cClick();
    void t5dClick();
    void t5eClick();

    // Menu "Tools".
    void AboutVpdiag1Click();

  protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    template <class Handler>
    void Run(Handler&& handler);

    void FormCreate();
    void FaultButtonClick(std::uint8_t code);
    void OpenMakerPage();
    // The common steps of every port-menu item, with its port name.
    void ChoosePort(const QString& name);
    void TickPortItem(const QString& name);
    bool MenuCarriesPort(const QString& name) const;
    void RebuildPortMenu();
    void ApplyPixelFonts();
    // The language choice: the items of "Language", and everything the window
    // shows that is not in form1.ui, again in the current language.
    void SetUpLanguageMenu();
    void Retranslate();
    void WidenCaptions();
    // The link's status below Memo2: asked for from any thread, shown on the
    // UI thread, one refresh for any number of changes in between.
    void PostStatusRefresh();
    void RefreshStatus();
    void PlaceStatusLine();
    // The session's options as the window runs it: the trace, the status.
    Session::Options WindowOptions(Session::Options options, Clock& clock);
    void OpenTraceWindow();

    std::unique_ptr<Ui::Form1> ui_;
    QTimer* timer1_ = nullptr;
    QTimer* Timer2_ = nullptr;
    WindowDisplay display_;
    // The protocol trace of this session; none when its file cannot be made.
    std::unique_ptr<trace::Recorder> recorder_;
    // Before the session, which takes them as its observer from the start.
    ObserverFanOut observers_;
    ReadingsController* readings_;  // a child of the window
    // After the display and the trace: the session's port thread reaches
    // both, so the session closes it first when it goes.
    Session session_;
    QPointer<TraceWindow> traceWindow_;
    std::atomic<bool> statusRefreshPosted_{false};
    QString statusPort_;             // the port the description below is for
    QString statusPortDescription_;  // its adapter's description, if any
    Language language_;
    QActionGroup* languageItems_ = nullptr;
    QList<int> captionWidths_;  // of Label1 ... Label4 as stored in form1.ui
    QString tickedPort_;
    QList<QAction*> portExtras_;  // separator, devices, "Demo": rebuilt on opening
    QList<QString> devicePaths_;  // of the last listing
    bool built_ = false;          // the controls exist; resize events may come earlier
};

// Every handler runs through the error box (the port menu's too, in its own
// file): an error ends the handler at the failing step and the window goes on.
template <class Handler>
void Form1::Run(Handler&& handler) {
    Guarded(this, std::forward<Handler>(handler));
}

}  // namespace vpdiag
