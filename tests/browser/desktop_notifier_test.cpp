// Desktop notifications over a private session bus of the test's own, with a
// small notification service registered on a second connection.
#include "alerts/desktop_notifier.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "tests/browser/qt_test_helpers.h"

#ifdef QUORVIN_HAVE_DBUS
#include "tests/support/dbus/notification_bus.h"
#endif

using namespace Qt::Literals::StringLiterals;

namespace {

using browser_tests::WaitFor;

TEST(DesktopNotifierTest, WithoutABusNoticesAreRefused) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  // The address is a socket path inside an empty temporary folder, so no bus listens there and no
  // connection can be made.
  alerts::DesktopNotifier notifier(u"unix:path="_s + dir.filePath(u"no-bus"_s));
  // Notify returns false when the notice cannot even be sent.
  EXPECT_FALSE(notifier.Notify(u"采集异常"_s, u"logged-out"_s));
}

#ifdef QUORVIN_HAVE_DBUS

// An upper bound for each wait on the bus's asynchronous traffic; WaitFor returns as soon as its
// condition holds.
constexpr int kBusBoundMs = 10000;

using test_support::PrivateBus;
using test_support::ServiceOnBus;

TEST(DesktopNotifierTest, NoticeReachesTheServiceWithItsSummaryAndBody) {
  PrivateBus bus;
  REQUIRE_PRIVATE_BUS(bus);
  ServiceOnBus service(bus.Address());
  ASSERT_TRUE(service.Registered());
  alerts::DesktopNotifier notifier(bus.Address());

  EXPECT_TRUE(notifier.Notify(u"采集异常"_s, u"logged-out，自 04:05 起"_s));
  // Delivery is asynchronous, so the test waits until the service has recorded a notice before
  // reading its fields.
  ASSERT_TRUE(WaitFor([&] { return !service.Notices().isEmpty(); }, kBusBoundMs));
  EXPECT_EQ(service.Notices()[0].summary, u"采集异常"_s);
  EXPECT_EQ(service.Notices()[0].body, u"logged-out，自 04:05 起"_s);
  EXPECT_EQ(service.Notices()[0].app_name, u"Quorvin挂机采集助手"_s);
}

TEST(DesktopNotifierTest, WithoutAServiceNoticesAreRefusedUntilOneRegisters) {
  PrivateBus bus;
  REQUIRE_PRIVATE_BUS(bus);
  alerts::DesktopNotifier notifier(bus.Address());
  // The first request learns from the bus's answer that nobody shows notices.
  EXPECT_TRUE(notifier.Notify(u"first"_s, {}));
  // Only after the bus's error answer to the first request has been handled is a later Notify
  // refused, so the test polls for the refusal rather than expecting the second call to fail at
  // once.
  EXPECT_TRUE(WaitFor([&] { return !notifier.Notify(u"refused"_s, {}); }, kBusBoundMs));

  ServiceOnBus service(bus.Address());
  ASSERT_TRUE(service.Registered());
  // The refusal is not permanent: polling until Notify succeeds shows that the notifier notices
  // the newly registered service.
  ASSERT_TRUE(WaitFor([&] { return notifier.Notify(u"after"_s, {}); }, kBusBoundMs));
  ASSERT_TRUE(WaitFor([&] { return !service.Notices().isEmpty(); }, kBusBoundMs));
  // last() picks the notice from the call that succeeded, after whatever the service recorded
  // while it came up.
  EXPECT_EQ(service.Notices().last().summary, u"after"_s);
}

#endif

}  // namespace
