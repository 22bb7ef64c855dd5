// Desktop notifications through the session bus's notification service, for
// an operator who is not looking at the window. Never waits: the request is
// sent and its answer comes back later, or not at all.
#pragma once

#include <memory>

#include <QString>

namespace alerts {

class DesktopNotifier final {
 public:
  // `bus_address` empty: the session bus. The bus is reached at the first
  // notification, not here, so that start-up never waits on it.
  explicit DesktopNotifier(const QString& bus_address = {});
  ~DesktopNotifier();
  DesktopNotifier(const DesktopNotifier&) = delete;
  DesktopNotifier& operator=(const DesktopNotifier&) = delete;

  // True when the request went out. False when nothing can show it: a build
  // without D-Bus, no bus, or a bus that answered an earlier request that no
  // notification service exists (until one registers).
  bool Notify(const QString& summary, const QString& body);

 private:
  struct Bus;
  QString bus_address_;
  std::unique_ptr<Bus> bus_;
};

}  // namespace alerts
