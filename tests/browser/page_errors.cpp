#include "tests/browser/page_errors.h"

#include <cstring>

#include <gtest/gtest.h>
#include <QLoggingCategory>
#include <QString>

namespace browser_tests {
namespace {

ExpectPageErrors* expecting = nullptr;
QtMessageHandler previous_handler = nullptr;

// Qt WebEngine hands a page's console messages to the "js" category, errors
// as critical ones.
bool IsPageError(QtMsgType type, const char* category) {
  if (category == nullptr) return false;
  if (std::strcmp(category, "quorvin.bridge") == 0) {
    return type == QtWarningMsg || type == QtCriticalMsg;
  }
  return std::strcmp(category, "js") == 0 && type == QtCriticalMsg;
}

void Handle(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  if (IsPageError(type, context.category)) {
    if (expecting != nullptr) {
      expecting->Saw();
    } else {
      ADD_FAILURE() << "unexpected " << context.category << " error: " << message.toStdString();
    }
  }
  if (previous_handler != nullptr) previous_handler(type, context, message);
}

}  // namespace

void FailOnPageErrors() {
  QLoggingCategory::setFilterRules(QStringLiteral("quorvin.bridge.warning=true"));
  previous_handler = qInstallMessageHandler(Handle);
}

ExpectPageErrors::ExpectPageErrors() : outer_(expecting) { expecting = this; }
ExpectPageErrors::~ExpectPageErrors() { expecting = outer_; }

}  // namespace browser_tests
