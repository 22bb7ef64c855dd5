// The sample back end on its own, for the demo and for trying the tool by hand:
// prints "port=<n>" as its first line, then serves until it is ended.
#include <cstdio>

#include <QCommandLineParser>
#include <QCoreApplication>

#include "sample_back_end/back_end.h"

int main(int argc, char* argv[]) {
  QCoreApplication application(argc, argv);
  QCommandLineParser parser;
  parser.setApplicationDescription(QStringLiteral("Sample back end on 127.0.0.1"));
  parser.addHelpOption();
  const QCommandLineOption port_option(
      QStringLiteral("port"), QStringLiteral("Port to listen on; 0 lets the system choose."),
      QStringLiteral("port"), QStringLiteral("0"));
  parser.addOption(port_option);
  const QCommandLineOption idle_option(
      QStringLiteral("idle-timeout-ms"),
      QStringLiteral("A session ends after this long without a request of it; 0: never."),
      QStringLiteral("ms"), QStringLiteral("0"));
  parser.addOption(idle_option);
  parser.process(application);

  bool valid = false;
  const uint port = parser.value(port_option).toUInt(&valid);
  if (!valid || port > 65535) {
    std::fprintf(stderr, "sample-back-end: not a port: %s\n",
                 qPrintable(parser.value(port_option)));
    return 2;
  }
  bool valid_idle = false;
  const int idle_ms = parser.value(idle_option).toInt(&valid_idle);
  if (!valid_idle || idle_ms < 0) {
    std::fprintf(stderr, "sample-back-end: not a time in ms: %s\n",
                 qPrintable(parser.value(idle_option)));
    return 2;
  }
  sample_back_end::BackEnd back_end;
  back_end.SetIdleTimeout(idle_ms);
  if (!back_end.Listen(static_cast<quint16>(port))) {
    std::fprintf(stderr, "sample-back-end: cannot listen on 127.0.0.1:%u\n", port);
    return 1;
  }
  // Whoever started us reads the port before anything else.
  std::printf("port=%u\n", back_end.Port());
  std::fflush(stdout);
  return QCoreApplication::exec();
}
