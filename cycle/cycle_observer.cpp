/*
 * Hands out one shared do-nothing observer, built on first use, for unwatched cycles.
 */
#include "cycle/cycle_observer.h"

namespace cycle {

CycleObserver& NoCycleObserver() {
  static CycleObserver nobody;
  return nobody;
}

}  // namespace cycle
