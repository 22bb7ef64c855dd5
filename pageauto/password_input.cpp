#include "pageauto/password_input.h"

#include "pageauto/collection_walk.h"
#include "platform/text.h"

namespace pageauto {

bool HasShownPasswordInput(const platform::ComObject& document) {
  const platform::ComObject inputs =
      CallAhead(document, "getElementsByTagName", {platform::Text("input")});
  // Only password inputs have their size read; the page measures them as laid out.
  const Walk walk{
      {"type", "offsetWidth", "offsetHeight"}, {"password"}, [](const WalkItem& item, int32_t) {
        return platform::TextToInt(item.Read(1)) > 0 || platform::TextToInt(item.Read(2)) > 0;
      }};
  return !WalkCollection(inputs, walk).IsEmpty();
}

}  // namespace pageauto
