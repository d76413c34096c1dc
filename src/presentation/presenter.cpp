#include "presentation/presenter.h"

#include <exception>
#include <utility>

#include "faults/catalogue.h"
#include "kline/port_file.h"
#include "port/errors.h"
#include "presentation/adapter_text.h"
#include "presentation/layout.h"
#include "reading/assembly.h"
#include "reading/reading.h"
#include "session/brltty.h"

namespace vpdiag::presentation {

namespace {

constexpr char kForm1[] = "vpdiag::Form1";

// The texts the dialogue writes, as it writes them: the translations' sources.
//: Shown in the description area while the fault memory is read.
constexpr char kCheckingSource[] = VPDIAG_TRANSLATE_NOOP("vpdiag", "Проверка Ошибок");
//: Tool tip of a fault button, followed by how often the fault occurred. Keep the trailing blank.
constexpr char kHintPrefixSource[] = VPDIAG_TRANSLATE_NOOP("vpdiag", "Сетчик ошибок ");

//: Title of the adapter check's message boxes (Tools > Check adapter…).
constexpr char kCheckAdapterTitle[] = VPDIAG_TRANSLATE_NOOP("vpdiag::Form1", "Check adapter");

// A device gone within this time of its first listing was likely taken by brltty.
constexpr auto kGoneSoon = std::chrono::seconds(10);

constexpr std::size_t Index(Control c) { return static_cast<std::size_t>(c); }

std::optional<std::size_t> FaultIndex(Control c) {
    const int i = static_cast<int>(c) - static_cast<int>(Control::t50);
    if (i < 0 || i > 14) return std::nullopt;
    return static_cast<std::size_t>(i);
}

// The code whose entry `text` is, in any of the catalogues.
std::optional<std::uint8_t> FaultEntryCode(const std::string& text) {
    if (text.empty()) return std::nullopt;
    for (CatalogueLanguage lang : {CatalogueLanguage::kAsSpecified, CatalogueLanguage::kEnglish,
                                   CatalogueLanguage::kRussian}) {
        for (int code = 0x50; code <= 0x5E; ++code) {
            if (FaultCatalogueText(static_cast<std::uint8_t>(code), lang) == text)
                return static_cast<std::uint8_t>(code);
        }
    }
    return std::nullopt;
}

// The session's options as the presenter runs it: its status callback, and
// its observer first in the fan-out, then the caller's.
Session::Options ForPresenter(Session::Options options, std::function<void()> onStatus,
                              ObserverFanOut& fanOut, DialogueObserver& own) {
    options.onStatusChanged = std::move(onStatus);
    fanOut.Add(&own);
    fanOut.Add(options.observer);
    options.observer = &fanOut;
    return options;
}

}  // namespace

bool IsWebAddress(std::string_view address) {
    std::string_view rest;
    for (std::string_view scheme : {"http://", "https://"}) {
        if (address.size() > scheme.size() && SameName(address.substr(0, scheme.size()), scheme)) {
            rest = address.substr(scheme.size());
            break;
        }
    }
    if (rest.empty() || rest.front() == '/') return false;
    // One address, as it stands: nothing a shell, a browser or a URL parser
    // would read as a separator or an escape.
    for (const char ch : address) {
        const auto c = static_cast<unsigned char>(ch);
        if (c <= 0x20 || c == 0x7F) return false;
        for (const char bad : std::string_view("\"<>\\^`{|}")) {
            if (ch == bad) return false;
        }
    }
    return true;
}

Form1Presenter::Form1Presenter(View& view, Options options)
    : view_(view),
      options_(std::move(options)),
      uiThread_(std::this_thread::get_id()),
      session_(*this, options_.clock ? *options_.clock : SystemClock(), options_.factory,
               ForPresenter(
                   options_.session, [this] { StatusChanged(); }, observers_, *this)) {
    if (!options_.listDevices) options_.listDevices = [] { return ListSerialDevices(); };
    if (!options_.brlttyInstalled) options_.brlttyInstalled = [] { return BrlttyInstalled(); };
    if (!options_.latencyTimerOf)
        options_.latencyTimerOf = [](const std::string& port) { return FtdiLatencyTimerMs(port); };
    if (!options_.watchDevices) {
        options_.watchDevices = [](std::function<void()> changed) {
            return WatchSerialDevices(std::move(changed));
        };
    }
    if (options_.settings) {
        if (auto code = options_.settings->Get(kLanguageKey))
            language_ = LanguageFromCode(*code).value_or(UiLanguage::kAsSpecified);
    }
    session_.SetCatalogueLanguage(CatalogueFor(language_));
}

Form1Presenter::~Form1Presenter() {
    // The window is going: what the closing changes is not shown any more.
    closing_ = true;
    // Its thread posts no more once this returns.
    watcher_.reset();
    // A check under way ends within a second or so; what it queued is not shown.
    if (checkThread_.joinable()) checkThread_.join();
    try {
        session_.ClosePort();
    } catch (const std::exception&) {
        // The window is going away; there is nobody left to tell.
    }
}

std::string Form1Presenter::Tr(std::string_view context, std::string_view source) const {
    return TrIn(language_, context, source);
}

void Form1Presenter::Start() {
    if (options_.onLanguage) options_.onLanguage(language_);
    view_.SetEnabled("Trace1", options_.traceAvailable);
    Guarded([this] {
        const auto devices = options_.listDevices();
        SeeDevices(devices);
        ports_.SetDevices(devices);
    });
    PushPortMenu();
    Retranslate();
    // FormCreate.
    Guarded([this] { session_.Create(); });
    // From the watcher's thread: never waits for the UI thread.
    watcher_ = options_.watchDevices([this] {
        if (!relistPending_.exchange(true)) Post([this] { DevicesChanged(); });
    });
}

void Form1Presenter::Guarded(const std::function<void()>& handler) {
    try {
        handler();
    } catch (const SerialError& e) {
        ShowFailureBox({true, e.step(), e.code()});
    } catch (const std::exception& e) {
        ShowErrorBox(e.what());
    }
}

// ---- The handlers ------------------------------------------------------------

void Form1Presenter::Exit1Click() {
    Guarded([this] { view_.CloseWindow(); });
}

void Form1Presenter::About1Click() {
    Guarded([this] {
        view_.ShowMessage(
            MessageKind::kInformation,
            //: Title of the wiring message box.
            Tr(kForm1, VPDIAG_TRANSLATE_NOOP("vpdiag::Form1", "Подключение к насосу")),
            // The letter before "-line" is the Cyrillic capital Ka (U+041A).
            //: Wiring message. The source writes K-line with a Cyrillic capital Ka;
            //: translations use the Latin K.
            Tr(kForm1,
               VPDIAG_TRANSLATE_NOOP("vpdiag::Form1",
                                     "Контакт 6 масса, Контакт 7 +12 вольт, Контакт 9 К-line")));
    });
}

void Form1Presenter::Zelvansoftware1Click() {
    Guarded([this] {
        const std::string address = WebAddress();
        if (IsWebAddress(address)) view_.OpenWebPage(address);
    });
}

void Form1Presenter::Image1Click() { Zelvansoftware1Click(); }

void Form1Presenter::GroupBox2Click() {
    Guarded([this] { view_.RepaintNow("t57"); });
}

void Form1Presenter::Button3Click() {
    Guarded([this] { session_.StartCommunication(); });
}

void Form1Presenter::Button4Click() {
    Guarded([this] { session_.CheckForErrors(); });
}

void Form1Presenter::Button1Click() {
    Guarded([this] {
        //: Confirmation before the fault memory is cleared.
        if (view_.Confirm(
                options_.programTitle,
                Tr(kForm1, VPDIAG_TRANSLATE_NOOP("vpdiag::Form1",
                                                 "Стереть ошибки в памяти блока управления?"))))
            session_.ClearErrors();
    });
}

void Form1Presenter::timer1Timer() {
    Guarded([this] { session_.WatchdogTick(); });
}

void Form1Presenter::Timer2Timer() {
    Guarded([this] { session_.FaultDisplayTick(); });
}

void Form1Presenter::FaultButtonClick(std::uint8_t code) {
    Guarded([this, code] {
        session_.ShowFault(code);
        // The mechanic reads the entry from its first line on.
        view_.FocusAtStart("Memo2");
    });
}

void Form1Presenter::PortChosen(const std::string& name) {
    Guarded([this, &name] {
        ApplyTick(name);
        SetText(Control::memo, name);
        // The port file's one writer: whole or not at all, so a failed
        // write leaves the former port.ini and the port as they were.
        WritePortFile(name);
        // The user has acted on what the status line said of a vanished device.
        vanished_.clear();
        session_.ReopenPort();
    });
}

void Form1Presenter::PortMenuOpening() {
    Guarded([this] {
        const auto devices = options_.listDevices();
        SeeDevices(devices);
        ports_.SetDevices(devices);
        PushPortMenu();
    });
}

void Form1Presenter::LanguageChosen(UiLanguage lang) {
    Guarded([this, lang] {
        language_ = lang;
        session_.SetCatalogueLanguage(CatalogueFor(lang));
        if (options_.settings) options_.settings->Set(kLanguageKey, LanguageCode(lang));
        if (options_.onLanguage) options_.onLanguage(lang);
        Retranslate();
    });
}

void Form1Presenter::AboutVpdiag1Click() {
    Guarded([this] {
        //: About box: %1 is the version, %2 the maker's web page.
        const std::string text = ArgText(
            ArgText(Tr(kForm1, VPDIAG_TRANSLATE_NOOP(
                                   "vpdiag::Form1",
                                   "vpdiag %1\n"
                                   "K-line diagnostic tester for VR/VP distributor pump control "
                                   "units.\n\n"
                                   "Free software under the GNU General Public License, version 3 "
                                   "or later (GPL-3.0-or-later). It comes with no warranty.\n\n"
                                   "%2")),
                    options_.version),
            WebAddress());
        //: Title of the About box.
        view_.ShowMessage(MessageKind::kInformation,
                          Tr(kForm1, VPDIAG_TRANSLATE_NOOP("vpdiag::Form1", "About vpdiag")), text);
    });
}

void Form1Presenter::CheckAdapter1Click() {
    Guarded([this] {
        if (checkThread_.joinable()) return;  // a check is under way
        const LinkStatus status = session_.Status();
        const std::string title = Tr(kForm1, kCheckAdapterTitle);
        if (status.port.empty()) {
            view_.ShowMessage(
                MessageKind::kWarning, title,
                Tr(kForm1, VPDIAG_TRANSLATE_NOOP("vpdiag::Form1",
                                                 "Choose the adapter's port in the Settings menu "
                                                 "first.")));
            return;
        }
        const bool talking = status.state == LinkStatus::State::kWaking ||
                             status.state == LinkStatus::State::kWaitingSync ||
                             status.state == LinkStatus::State::kLinked;
        //: Asked before the adapter check when a dialogue with the unit runs.
        if (talking &&
            !view_.Confirm(title, Tr(kForm1, VPDIAG_TRANSLATE_NOOP(
                                                 "vpdiag::Form1",
                                                 "The check closes the port, and the dialogue "
                                                 "with the unit ends. Check the adapter now?"))))
            return;
        // The port is opened again afterwards only if it was open: one that
        // failed to open shows its error box at the next Start, as before.
        reopenAfterCheck_ = session_.Port().Connected() && !session_.Port().Lost();
        session_.ClosePort();
        view_.SetEnabled("CheckAdapter1", false);
        Clock& clock = session_.GetClock();
        checkThread_ = std::thread([this, port = status.port, &clock] {
            AdapterCheck result = CheckAdapter(port, options_.factory, clock);
            Post([this, result = std::move(result)] { CheckDone(result); });
        });
    });
}

void Form1Presenter::CheckDone(const AdapterCheck& result) {
    checkThread_.join();
    view_.SetEnabled("CheckAdapter1", true);
    if (reopenAfterCheck_) Guarded([this] { session_.ReopenPort(); });
    MessageKind kind = MessageKind::kError;
    if (result.verdict == AdapterCheck::Verdict::kWorking) kind = MessageKind::kInformation;
    if (result.verdict == AdapterCheck::Verdict::kSlow) kind = MessageKind::kWarning;
    const TextLookup tr = [this](std::string_view context, std::string_view source) {
        return Tr(context, source);
    };
    std::string text = AdapterCheckText(result, tr);
    while (!text.empty() && text.back() == '\n') text.pop_back();
    view_.ShowMessage(kind, Tr(kForm1, kCheckAdapterTitle), text);
}

std::string Form1Presenter::WebAddress() const {
    if (options_.settings) {
        if (auto address = options_.settings->Get(kWebAddressKey)) return *address;
    }
    return kDefaultWebAddress;
}

// ---- The queue -----------------------------------------------------------------

void Form1Presenter::Post(std::function<void()> change) {
    {
        std::lock_guard lock(mutex_);
        queue_.push_back(std::move(change));
    }
    if (std::this_thread::get_id() == uiThread_) {
        Drain();
    } else {
        WakeOnce();
    }
}

void Form1Presenter::WakeOnce() {
    // One wake for any number of changes until the UI thread drains.
    if (!wakePending_.exchange(true) && options_.wake) options_.wake();
}

void Form1Presenter::StatusChanged() {
    statusDirty_ = true;
    if (std::this_thread::get_id() != uiThread_) {
        WakeOnce();
    } else if (!closing_) {
        RefreshStatus(false);
    }
}

void Form1Presenter::Drain() {
    // Cleared first: whatever comes from here on is either taken by this
    // drain or wakes another.
    wakePending_ = false;
    for (;;) {
        std::function<void()> change;
        {
            std::lock_guard lock(mutex_);
            if (queue_.empty()) break;
            change = std::move(queue_.front());
            queue_.pop_front();
        }
        // Applied without the lock: an error box runs a message loop, and a
        // widget may call back.
        change();
    }
    if (statusDirty_) RefreshStatus(false);
}

// ---- Display: the dialogue's changes ---------------------------------------------

void Form1Presenter::SetText(Control c, const std::string& text) {
    Post([this, c, text] { ApplyText(c, text); });
}

void Form1Presenter::SetVisible(Control c, bool visible) {
    Post([this, c, visible] {
        ControlState& s = shown_[Index(c)];
        if (s.visible == visible) return;
        s.visible = visible;
        view_.SetVisible(ControlName(c), visible);
    });
}

void Form1Presenter::SetEnabled(Control c, bool enabled) {
    Post([this, c, enabled] {
        ControlState& s = shown_[Index(c)];
        if (s.enabled == enabled) return;
        s.enabled = enabled;
        view_.SetEnabled(ControlName(c), enabled);
    });
}

void Form1Presenter::SetHint(Control c, const std::string& text) {
    Post([this, c, text] { ApplyHint(c, text); });
}

void Form1Presenter::SwitchTimer(Timer t, bool on) {
    Post([this, t, on] {
        // Switched on while it runs: nothing changes, the watchdog relies on
        // it ticking on. Switched on while off: afresh, a full interval.
        bool& running = timerOn_[static_cast<std::size_t>(t)];
        if (running == on) return;
        running = on;
        view_.SwitchTimer(t, on);
    });
}

void Form1Presenter::TickPort(const std::string& name) {
    Post([this, name] { ApplyTick(name); });
}

void Form1Presenter::ShowError(const std::string& text) {
    // Queued behind the changes made before it; the box waits for the user
    // on the UI thread only.
    Post([this, text] { ShowErrorBox(text); });
}

void Form1Presenter::ShowFailure(const std::exception& error) {
    // Kept while the error exists, worded in the language of the moment it shows.
    Failure failure;
    if (const auto* serial = dynamic_cast<const SerialError*>(&error)) {
        failure = {true, serial->step(), serial->code()};
    } else {
        failure.step = error.what();
    }
    Post([this, failure] { ShowFailureBox(failure); });
}

// ---- DialogueObserver ---------------------------------------------------------------

void Form1Presenter::Linked() {
    Post([this] {
        withoutButton_.clear();
        RefreshStatus(true);
    });
}

void Form1Presenter::FaultsRead(const FaultRecords& answer) {
    std::vector<std::uint8_t> codes = CodesWithoutButton(FaultRows(answer));
    Post([this, codes = std::move(codes)] {
        withoutButton_ = codes;
        RefreshStatus(true);
    });
}

// ---- Applying ---------------------------------------------------------------------

void Form1Presenter::ApplyText(Control c, const std::string& text) {
    if (c == Control::Memo2) {
        // Always set: the user may have typed in it since.
        ShowMemo2(text);
        return;
    }
    ControlState& s = shown_[Index(c)];
    if (s.text == text) return;
    s.text = text;
    view_.SetText(ControlName(c), text);
}

void Form1Presenter::ShowMemo2(const std::string& source) {
    memo2Source_ = source;
    view_.SetText("Memo2", source == kCheckingSource ? Tr("vpdiag", kCheckingSource) : source);
    // As the view reads it back, to tell later whether the user has typed in it.
    memo2Shown_ = view_.Text("Memo2");
}

void Form1Presenter::ApplyHint(Control c, const std::string& source) {
    const std::optional<std::size_t> i = FaultIndex(c);
    if (i) hintSource_[*i] = source;
    const std::string_view prefix(kHintPrefixSource);
    const std::string text = source.compare(0, prefix.size(), prefix) == 0
                                 ? Tr("vpdiag", kHintPrefixSource) + source.substr(prefix.size())
                                 : source;
    ControlState& s = shown_[Index(c)];
    if (s.hint == text) return;
    s.hint = text;
    view_.SetHint(ControlName(c), text);
    if (i) {
        // The count is read out with the button, without hovering.
        //: What a screen reader says of a fault button; %1 is its code, e.g. 0x5A.
        view_.SetAccessible(
            ControlName(c),
            ArgText(Tr(kForm1, VPDIAG_TRANSLATE_NOOP("vpdiag::Form1", "Fault code %1")),
                    FaultCodeText(static_cast<std::uint8_t>(0x50 + *i))),
            text);
    }
}

void Form1Presenter::ShowErrorBox(const std::string& text) {
    view_.ShowMessage(MessageKind::kError, options_.programTitle,
                      ErrorBoxText(TranslatedErrorText(language_, text)));
}

void Form1Presenter::ShowFailureBox(const Failure& failure) {
    if (failure.serial) {
        view_.ShowMessage(
            MessageKind::kError, options_.programTitle,
            ErrorBoxText(SerialError(failure.step, failure.code), ErrorTranslatorFor(language_)));
    } else {
        ShowErrorBox(failure.step);
    }
}

void Form1Presenter::ApplyTick(const std::string& name) {
    // A name that no item carries leaves every tick as it was.
    if (ports_.Tick(name)) PushPortMenu();
}

void Form1Presenter::PushPortMenu() {
    std::vector<PortMenuItem> fixed = ports_.FixedItems();
    std::vector<PortMenuItem> extras = ports_.Extras();
    if (fixed == shownFixed_ && extras == shownExtras_) return;
    shownFixed_ = std::move(fixed);
    shownExtras_ = std::move(extras);
    view_.SetPortMenu(shownFixed_, shownExtras_);
}

std::vector<std::string> Form1Presenter::SeeDevices(const std::vector<SerialDevice>& devices) {
    const Clock::time_point now = session_.GetClock().Now();
    std::set<std::string> present;
    for (const SerialDevice& d : devices) {
        present.insert(d.path);
        // Listed again after it was gone: plugged in again, seen afresh.
        if (!present_.count(d.path)) firstSeen_[d.path] = now;
    }
    std::vector<std::string> gone;
    for (const std::string& path : present_)
        if (!present.count(path)) gone.push_back(path);
    present_ = std::move(present);
    return gone;
}

bool Form1Presenter::BrlttyHere() {
    if (!brltty_) brltty_ = options_.brlttyInstalled();
    return *brltty_;
}

// The port failed as a device that is not there, seconds after the device
// was first listed, and brltty is installed: brltty likely took it.
std::string Form1Presenter::TakenByBrltty(const LinkStatus& status) {
    if (status.problem != LinkStatus::Problem::kNoDevice &&
        status.problem != LinkStatus::Problem::kAdapterLost)
        return {};
    const auto seen = firstSeen_.find(status.port);
    if (seen == firstSeen_.end() || session_.GetClock().Now() - seen->second > kGoneSoon) return {};
    return BrlttyHere() ? status.port : std::string();
}

// The watcher saw a tty come or go: the menu follows at once, and a device
// gone seconds after it appeared is named though no port was opened on it
// (the cable plugged in while the window is open, and brltty took it).
void Form1Presenter::DevicesChanged() {
    // Cleared first: an event from here on queues another listing.
    relistPending_ = false;
    if (closing_) return;
    std::vector<SerialDevice> devices;
    try {
        devices = options_.listDevices();
    } catch (const std::exception&) {
        return;  // no box for what the user did not ask for; the menu lists again as it opens
    }
    const std::vector<std::string> gone = SeeDevices(devices);
    ports_.SetDevices(devices);
    PushPortMenu();
    std::string vanished = vanished_;
    // Back again: what the note said no longer holds.
    if (present_.count(vanished)) vanished.clear();
    const Clock::time_point now = session_.GetClock().Now();
    for (const std::string& path : gone) {
        if (now - firstSeen_[path] <= kGoneSoon && BrlttyHere()) vanished = path;
    }
    if (vanished == vanished_) return;
    vanished_ = std::move(vanished);
    RefreshStatus(true);
}

void Form1Presenter::RefreshStatus(bool now) {
    Clock& clock = session_.GetClock();
    const LinkStatus status = session_.Status();
    // A new count alone waits for the next paint; anything else shows at once.
    LinkStatus countless = status;
    countless.blocks = shownLinkStatus_.blocks;
    countless.blocksPerSecond = shownLinkStatus_.blocksPerSecond;
    // So do the echoes' delays, which move with every byte.
    countless.echoDelayMs = shownLinkStatus_.echoDelayMs;
    countless.lateEchoes = shownLinkStatus_.lateEchoes;
    if (!now && statusPaintedAt_ && countless == shownLinkStatus_ &&
        clock.Now() - *statusPaintedAt_ < kStatusInterval) {
        return;  // statusDirty_ stays set: the next change or drain paints it
    }
    statusDirty_ = false;
    // The adapter's description is looked up once per port, not per block.
    // So is an FTDI adapter's latency timer, and again at each opening: it
    // is set in Device Manager, and takes effect when the adapter is plugged
    // in again.
    const bool opened = status.state == LinkStatus::State::kOpen &&
                        shownLinkStatus_.state != LinkStatus::State::kOpen;
    // A port that opened, not a dialogue that ended, ends the note of a
    // vanished device: the adapter the user wanted works now.
    if (opened && (shownLinkStatus_.state == LinkStatus::State::kClosed ||
                   shownLinkStatus_.state == LinkStatus::State::kAdapterLost))
        vanished_.clear();
    if (status.port != statusPort_ || opened) {
        if (status.port != statusPort_) statusPortDescription_ = ports_.DescriptionOf(status.port);
        statusPort_ = status.port;
        statusLatencyTimerMs_ =
            status.port.empty() ? std::nullopt : options_.latencyTimerOf(status.port);
    }
    const Translate tr = [this](std::string_view context, std::string_view source) {
        return Tr(context, source);
    };
    std::string taken = TakenByBrltty(status);
    if (taken.empty()) taken = vanished_;
    StatusLine line = StatusText(
        {status, statusPortDescription_, withoutButton_, statusLatencyTimerMs_}, tr, taken);
    shownLinkStatus_ = status;
    statusPaintedAt_ = clock.Now();
    if (line == shownStatus_) return;
    shownStatus_ = std::move(line);
    view_.SetStatusLine(shownStatus_);
}

void Form1Presenter::Retranslate() {
    view_.SetText("Form1", Tr(kWindowCaption.context, kWindowCaption.source));
    for (const ControlSpec& spec : Controls()) {
        if (spec.caption.Translated())
            view_.SetText(spec.name, Tr(spec.caption.context, spec.caption.source));
    }
    for (const MenuSpec& menu : Menus()) {
        if (menu.caption.Translated())
            view_.SetText(menu.name, Tr(menu.caption.context, menu.caption.source));
    }
    view_.SetChecked("LanguageAsSpecified1", language_ == UiLanguage::kAsSpecified);
    view_.SetChecked("LanguageEnglish1", language_ == UiLanguage::kEnglish);
    view_.SetChecked("LanguageRussian1", language_ == UiLanguage::kRussian);

    // What the dialogue put up, again in the new language: "Проверка Ошибок"
    // or a fault entry in Memo2, unless the user has typed in it since, and
    // the fault buttons' hints.
    if (!memo2Source_.empty() && view_.Text("Memo2") == memo2Shown_) {
        if (auto code = FaultEntryCode(memo2Source_)) {
            ShowMemo2(FaultCatalogueText(*code, CatalogueFor(language_)));
        } else {
            ShowMemo2(memo2Source_);
        }
    }
    for (std::size_t i = 0; i < hintSource_.size(); ++i) {
        if (!hintSource_[i].empty())
            ApplyHint(static_cast<Control>(static_cast<std::size_t>(Control::t50) + i),
                      hintSource_[i]);
    }
    SetAccessibleTexts();
    RefreshStatus(true);
}

void Form1Presenter::SetAccessibleTexts() {
    // The identification fields are read out by the captions above them.
    const std::pair<std::string_view, std::string_view> fields[] = {
        {"Id_b", "Label2"}, {"S_n", "Label4"}, {"Or_name", "Label1"}, {"Id", "Label3"}};
    for (const auto& [field, label] : fields) {
        const Caption& caption = FindControl(label)->caption;
        std::string name = Tr(caption.context, caption.source);
        while (!name.empty() && name.back() == ' ') name.pop_back();
        view_.SetAccessible(field, name, "");
    }
    //: What a screen reader calls the status line below the fault descriptions.
    view_.SetAccessible("LinkStatus1", Tr("Form1", VPDIAG_TRANSLATE_NOOP("Form1", "Link status")),
                        shownStatus_.full);
    //: What a screen reader calls the text box with the fault descriptions.
    view_.SetAccessible(
        "Memo2", Tr(kForm1, VPDIAG_TRANSLATE_NOOP("vpdiag::Form1", "Fault description")), "");
}

}  // namespace vpdiag::presentation
