#include "pageauto/option_groups.h"

#include <cmath>

#include "pageauto/collection_walk.h"

namespace pageauto {
namespace {

// A true `checked` reads as -1; a little slack absorbs a value that went
// through floating point on its way from the page.
constexpr double kCheckedValue = -1;
constexpr double kCheckedTolerance = 1e-7;

}  // namespace

// --- Groups of one name -------------------------------------------------------

NamedItemGroup::~NamedItemGroup() = default;
NamedItemGroup::NamedItemGroup(const NamedItemGroup& other) = default;
NamedItemGroup& NamedItemGroup::operator=(const NamedItemGroup& other) = default;

void NamedItemGroup::AttachItems(const ComObject& items) { items_ = items; }

// The groups read `item` as a property; the older model answers both ways.
ComObject NamedItemGroup::Item(int32_t position) const {
  return items_.Get("item", ItemIndex(position)).ToObject();
}

int32_t NamedItemGroup::GetItemCount() { return CollectionLength(items_); }

bool NamedItemGroup::IsChecked(int32_t position) {
  const double checked = Item(position).Get("checked").ToNumber();
  return std::fabs(checked - kCheckedValue) <= kCheckedTolerance;
}

void NamedItemGroup::Check(int32_t position) { Item(position).Put("checked", int32_t{1}); }

void NamedItemGroup::Uncheck(int32_t position) { Item(position).Put("checked", int32_t{0}); }

Text NamedItemGroup::GetItemValue(int32_t position) { return Item(position).GetText("value"); }

// --- Select lists -------------------------------------------------------------

SelectList::~SelectList() = default;
SelectList::SelectList(const SelectList& other) = default;
SelectList& SelectList::operator=(const SelectList& other) = default;

void SelectList::AttachSelect(const ComObject& select) {
  select_ = select;
  // Taken without waiting: a list's options are always there, and on anything
  // else every use of them fails just as a missing member would.
  options_ = GetAhead(select_, "options");
}

// Unlike the groups, the options are asked through the `item` method.
ComObject SelectList::Option(int32_t position) const {
  return options_.CallObject("item", ItemIndex(position));
}

int32_t SelectList::GetOptionCount() { return CollectionLength(options_); }

Text SelectList::GetOptionText(int32_t position) { return Option(position).GetText("text"); }

bool SelectList::SetOptionText(int32_t position, const Text& text) {
  return Option(position).Put("text", text);
}

Text SelectList::GetOptionValue(int32_t position) { return Option(position).GetText("value"); }

bool SelectList::SetOptionValue(int32_t position, const Text& value) {
  return Option(position).Put("value", value);
}

int32_t SelectList::GetSelectedIndex() { return CutToInt32(select_.GetNumber("selectedIndex")); }

bool SelectList::SetSelectedIndex(int32_t position) {
  return select_.Put("selectedIndex", ItemIndex(position).front());
}

}  // namespace pageauto
