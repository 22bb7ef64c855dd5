// A small stand-in for a site's administration back end, served on 127.0.0.1:
// a login form with a session cookie, a collection page, a channel generation
// page and a home generation address. It records every page load, button press
// and collection step with its time, for tests and scripts to read. The
// collection and channel pages asked for with "?alert=1" open an alert once
// they have loaded, and that is recorded as "alert <page>" just before.
// Switches make it misbehave the ways a real site does: a renamed button, a
// page failing with an error status, a page that never finishes loading.
#pragma once

#include <optional>

#include <QElapsedTimer>
#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QTcpServer>

class QTcpSocket;

namespace sample_back_end {

struct Event {
  qint64 ms = 0;  // since the server started
  QString what;   // "load collect", "press channels:make-all", "progress 3 visible",
                  // "alert collect", "answer channels", ...
};

// One line per event, "<ms> <what>", as GET /__record serves them.
QString FormatRecording(const QList<Event>& events);

class BackEnd : public QObject {
 public:
  static constexpr char kUser[] = "admin";
  static constexpr char kPassword[] = "admin123";

  BackEnd();
  ~BackEnd() override;

  // Listens on 127.0.0.1; port 0 lets the system choose.
  bool Listen(quint16 port = 0);
  // Connections are refused from now on and open ones dropped, as when the
  // site goes down; sessions and the recording are kept.
  void GoDown();
  // Listens again on the same port.
  bool ComeBack();

  // Accepts `user` with `password` from now on, beside kUser; its log-in is
  // recorded as "login <user>".
  void AddUser(const QString& user, const QString& password) { users_.insert(user, password); }

  // Forgets every session, as a back end that was restarted or timed them
  // out: from now on its pages send the browser on to its login page.
  void DropSessions() {
    dropped_sessions_ += sessions_;
    sessions_.clear();
  }
  // Takes the dropped sessions back, as when the operator logs in again.
  void RestoreSessions() {
    for (const QByteArray& session : dropped_sessions_) last_request_ms_.insert(session, Now());
    sessions_ += dropped_sessions_;
    dropped_sessions_.clear();
  }

  // From now on a session ends once `ms` have passed without a request of it,
  // as the server-side sessions of many back ends do; recorded as "expired"
  // at the request that finds it ended. 0 keeps sessions until dropped.
  void SetIdleTimeout(int ms) { idle_timeout_ms_ = ms; }

  // From now on every HTML page is answered `ms` late, as by an overloaded
  // site, and recorded as "answer <page>" when it goes out; other requests are
  // answered meanwhile.
  void SetPageDelay(int ms) { page_delay_ms_ = ms; }

  // Pages are named as they are recorded: "collect", "channels", "home",
  // "admin". Each switch holds until it is set back.

  // The collection page's button to start collecting, whose value holds
  // "开始采集", shows `caption` instead; empty restores it.
  void RenameCollectButton(const QString& caption) { collect_caption_ = caption; }
  // `page` answers `status`, an error status (400 to 599), with a small error
  // page, session or not, recorded as "failed <page> <status>" after its
  // "load <page>"; 0, or any other status, restores it.
  void FailPage(const QString& page, int status);
  // `page` sends its head and the start of its body, then holds the connection
  // open, so the browser never finishes the load; recorded as "held <page>".
  // Empty restores every page and drops the connections held.
  void NeverFinishPage(const QString& page);

  // How the pages' buttons reach the server when pressed, recorded as
  // "press <page>:<control>" all the same. kReport: a background request, the
  // page staying (as ever). kForm: a form sent, the page going to its answer:
  // `status`, an error status with a small error page, or anything else for
  // the pressed page again (200). kNothing: the pages' scripts send nothing
  // at all (no press, no progress), and nothing is recorded of them.
  enum class PressSending { kReport, kForm, kNothing };
  void SendPresses(PressSending how, int status = 200) {
    press_sending_ = how;
    press_status_ = status;
  }

  quint16 Port() const { return port_; }
  QString Url(const QString& path) const;
  qint64 Now() const { return clock_.elapsed(); }
  const QList<Event>& Recording() const { return recording_; }
  void ResetRecording() { recording_.clear(); }

 private:
  struct Request;
  struct Response;

  void Accept();
  void Read(QTcpSocket* socket);
  Response Answer(const Request& request);
  Response AnswerLogin(const Request& request);
  static QByteArray Serialise(const Response& response);
  // Whether the request has a live session; one found is kept alive.
  bool HasSession(const Request& request);
  void Record(const QString& what);
  // The page's answer as its switches make it, or none when they leave it be.
  std::optional<Response> Fault(const QString& page) const;
  QByteArray PageBody(const QString& page) const;
  static Response ErrorPage(int status);
  void Hold(QTcpSocket* socket, const Response& response);

  QTcpServer server_;
  quint16 port_ = 0;
  QElapsedTimer clock_;
  QList<Event> recording_;
  QHash<QString, QString> users_;  // user -> password
  QSet<QByteArray> sessions_;
  QSet<QByteArray> dropped_sessions_;
  QHash<QByteArray, qint64> last_request_ms_;  // by session
  int idle_timeout_ms_ = 0;
  QHash<QTcpSocket*, QByteArray> pending_;
  int page_delay_ms_ = 0;
  QString collect_caption_;
  PressSending press_sending_ = PressSending::kReport;
  int press_status_ = 200;
  QHash<QString, int> failing_pages_;
  QString unfinished_page_;
  QSet<QTcpSocket*> held_;
};

}  // namespace sample_back_end
