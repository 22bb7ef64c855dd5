#include "app/clock.h"

#include <QDateTime>

namespace app {

cycle::ClockReading ReadClock() {
  const QDateTime now = QDateTime::currentDateTime();
  const QDate date = now.date();
  const QTime time = now.time();
  cycle::ClockReading reading;
  reading.local = {date.year(),
                   date.month(),
                   date.day(),
                   time.hour(),
                   time.minute(),
                   time.second(),
                   now.offsetFromUtc() / 60};
  reading.epoch_seconds = now.toSecsSinceEpoch();
  return reading;
}

}  // namespace app
