// Helpers of the window tests: a port factory on pseudo-terminals, a catcher
// for modal boxes, and a throw-away working directory.
#pragma once

#include <pty.h>
#include <unistd.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QPointer>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cerrno>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "port/errors.h"
#include "port/termios_transport.h"
#include "port/transport.h"

namespace vpdiag::testing {

// Opens a fresh pseudo-terminal for every name in `openable` (the tester's
// side is the real termios transport on the pty's slave) and fails like a
// missing device for any other name. Records every name asked for.
class PtyPorts {
  public:
    explicit PtyPorts(std::set<std::string> openable) : state_(std::make_shared<State>()) {
        state_->openable = std::move(openable);
    }

    TransportFactory Factory() const {
        return
            [state = state_](const std::string& name, Clock& clock) -> std::unique_ptr<Transport> {
                std::lock_guard lock(state->mutex);
                state->asked.push_back(name);
                if (!state->openable.count(name)) throw SerialError(serial_msg::kOpen, ENOENT);
                int master = -1;
                int slave = -1;
                char path[256] = {};
                if (::openpty(&master, &slave, path, nullptr, nullptr) != 0) {
                    throw SerialError(serial_msg::kOpen, errno);
                }
                auto transport = std::make_unique<TermiosTransport>(path, clock);
                ::close(slave);
                state->masters.push_back(master);
                return transport;
            };
    }

    std::vector<std::string> Asked() const {
        std::lock_guard lock(state_->mutex);
        return state_->asked;
    }
    int TimesAsked(const std::string& name) const {
        const auto asked = Asked();
        return static_cast<int>(std::count(asked.begin(), asked.end(), name));
    }

  private:
    struct State {
        ~State() {
            for (int fd : masters) ::close(fd);
        }
        std::mutex mutex;
        std::set<std::string> openable;
        std::vector<std::string> asked;
        std::vector<int> masters;
    };
    std::shared_ptr<State> state_;
};

// Answers every modal message box that comes up while it lives, and records it.
class BoxCatcher : public QObject {
  public:
    struct Seen {
        QString title;
        QString text;
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        int buttons = 0;
    };

    explicit BoxCatcher(QMessageBox::StandardButton answer = QMessageBox::Ok) : answer_(answer) {
        connect(&poll_, &QTimer::timeout, this, [this] { Poll(); });
        poll_.start(5);
    }

    QList<Seen> seen;

  private:
    void Poll() {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || box == last_) return;
        last_ = box;
        seen.append({box->windowTitle(), box->text(), box->icon(),
                     static_cast<int>(box->buttons().size())});
        if (QAbstractButton* b = box->button(answer_)) {
            b->click();
        } else {
            box->reject();
        }
    }

    QMessageBox::StandardButton answer_;
    QTimer poll_;
    QPointer<QMessageBox> last_;
};

// A temporary working directory for the life of the object.
class WorkDir {
  public:
    WorkDir() : previous_(QDir::currentPath()) { QDir::setCurrent(dir_.path()); }
    ~WorkDir() { QDir::setCurrent(previous_); }
    WorkDir(const WorkDir&) = delete;
    WorkDir& operator=(const WorkDir&) = delete;

    QString path() const { return dir_.path(); }
    void WritePortFile(const QByteArray& bytes) const {
        QFile f(dir_.filePath(QStringLiteral("port.ini")));
        if (f.open(QIODevice::WriteOnly | QIODevice::Truncate)) f.write(bytes);
    }
    QByteArray ReadPortFile() const {
        QFile f(dir_.filePath(QStringLiteral("port.ini")));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

  private:
    QString previous_;
    QTemporaryDir dir_;
};

}  // namespace vpdiag::testing
