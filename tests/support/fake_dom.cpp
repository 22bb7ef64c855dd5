/*
 * Simulates an HTML document behind a dispatch-style interface: elements form a tree owned by
 * elements_, and each object handed out, whether document, element, collection, window, selection,
 * range or popup, is a numbered entry in live_ that Invoke looks up by id. Names match without
 * regard to case, reads and calls take the same path, and a write changes only a property that
 * exists, converted to the old value's type. Calls with effects such as open, write, focus, show
 * or navigate are logged as text in calls_, and clicks are kept and passed to an optional
 * listener.
 */
#include "tests/support/fake_dom.h"

#include <algorithm>
#include <cmath>

namespace test_support {

using platform::Arguments;
using platform::InvokeKind;
using platform::InvokeResult;
using platform::Variant;

bool CaselessLess::operator()(const Text& a, const Text& b) const {
  // Orders texts by their lower-case forms, so two names that differ only in case compare as
  // equal.
  return platform::FoldLower(a) < platform::FoldLower(b);
}

namespace {

bool SameName(const Text& a, const Text& b) {
  return platform::FoldLower(a) == platform::FoldLower(b);
}

InvokeResult Ok(Variant value = {}) { return {true, std::move(value)}; }

// The first argument as a text, when there is one.
bool TextArgument(const Arguments& arguments, Text& text) {
  // A non-text first argument counts as absent, so the lookup fails instead of converting it.
  if (arguments.empty() || !arguments[0].IsText()) return false;
  text = arguments[0].ToText();
  return true;
}

// A written value takes the type of the value it replaces; one that replaces
// nothing is kept as written.
Variant OfTheSameType(const Variant& old, const Variant& written) {
  // Only an empty old value lets the written type through; otherwise the property keeps its first
  // type on every later write.
  if (old.IsEmpty()) return written;
  if (old.IsBool()) return written.ToBool();
  if (old.IsNumber()) return written.ToNumber();
  return written.ToText();
}

// A write changes a property the object has; it never adds one.
InvokeResult ReadOrWrite(Properties& properties, const Text& name, InvokeKind kind,
                         const Arguments& arguments) {
  const auto found = properties.find(name);
  // An unknown name gives a default result, which is a failed call; no property is created.
  if (found == properties.end()) return {};
  // Anything but a put, a method call included, reads the property.
  if (kind != InvokeKind::kPut) return Ok(found->second);
  // A put without a value fails and leaves the property as it was.
  if (arguments.empty()) return {};
  found->second = OfTheSameType(found->second, arguments[0]);
  return Ok();
}

}  // namespace

// Each document starts with one html element; elements added without a parent go under
// DocumentElement().
FakeDom::FakeDom() { elements_.push_back(NewElement("html", {})); }

FakeDom::~FakeDom() = default;

std::unique_ptr<FakeElement> FakeDom::NewElement(Text tag, Properties properties) {
  // emplace does not overwrite, so a caller's value for a standard property survives and only
  // missing ones are filled with empty text.
  for (const char* standard : {"id", "name", "type", "value", "innerText", "href", "src"}) {
    properties.emplace(standard, Text());
  }
  // Only these three style names exist, so writes to any other style name fail; LaidOut reads
  // display with at and needs it present.
  Properties style{{"display", Text()}, {"backgroundColor", Text()}, {"border", Text()}};
  return std::make_unique<FakeElement>(
      FakeElement{std::move(tag), std::move(properties), std::move(style), {}, nullptr});
}

bool FakeDom::LaidOut(const FakeElement& element) {
  // Walks from the element up through every ancestor: a true hidden property or a display of none,
  // in any case, on any of them hides the element.
  for (const FakeElement* up = &element; up != nullptr; up = up->parent) {
    const auto hidden = up->properties.find("hidden");
    if (hidden != up->properties.end() && hidden->second.ToBool()) return false;
    if (SameName(up->style.at("display").ToText(), "none")) return false;
  }
  return true;
}

FakeElement& FakeDom::Add(Text tag, Properties properties, FakeElement* parent) {
  // elements_ owns the element; parent and children are plain pointers into it, and children keep
  // insertion order.
  elements_.push_back(NewElement(std::move(tag), std::move(properties)));
  FakeElement* added = elements_.back().get();
  added->parent = parent ? parent : &DocumentElement();
  added->parent->children.push_back(added);
  return *added;
}

void FakeDom::SetSelection(Text html, Text text) {
  has_selection_ = true;
  selection_html_ = std::move(html);
  selection_text_ = std::move(text);
}

// Each call makes a new id, so two results are distinct references to the same document.
ComObject FakeDom::Document() { return NewReference({Kind::kDocument}); }

bool FakeDom::IsDocument(const ComObject& object) const {
  // An object of another FakeDom, or an id already released, is not this document.
  if (object.Host() != this) return false;
  const auto found = live_.find(object.ObjectId());
  return found != live_.end() && found->second.kind == Kind::kDocument;
}

const FakeElement* FakeDom::ElementOf(const ComObject& object) const {
  if (object.Host() != this) return nullptr;
  const auto found = live_.find(object.ObjectId());
  if (found == live_.end() || found->second.kind != Kind::kElement) return nullptr;
  return found->second.element;
}

ComObject FakeDom::NewReference(Target target) {
  // Ids only increase, so a released id is never handed out again.
  const ComObject::Id id = next_id_++;
  live_.emplace(id, std::move(target));
  // shared_from_this requires the FakeDom to be owned by a std::shared_ptr before any reference is
  // made, or it throws.
  return ComObject(shared_from_this(), id);
}

Variant FakeDom::ObjectOrEmpty(FakeElement* element) {
  // A missing element reads as empty, not as an object.
  if (!element) return {};
  return NewReference({Kind::kElement, element});
}

// Depth-first preorder with an explicit stack; children are pushed in reverse so the first child
// pops next. For html holding head and body, with a form in body, the order is html, head, body,
// form.
FakeDom::Collection FakeDom::InDocumentOrder(FakeElement* root) {
  Collection order;
  std::vector<FakeElement*> pending{root};
  while (!pending.empty()) {
    FakeElement* next = pending.back();
    pending.pop_back();
    order.push_back(next);
    pending.insert(pending.end(), next->children.rbegin(), next->children.rend());
  }
  return order;
}

FakeDom::Collection FakeDom::WithTag(const Collection& items, const Text& tag) const {
  Collection found;
  // Keeps the input order and compares tags without regard to case.
  std::copy_if(items.begin(), items.end(), std::back_inserter(found),
               [&](const FakeElement* element) { return SameName(element->tag, tag); });
  return found;
}

// Texts are quoted, elements of this document shown as #id, other objects as object, and the rest
// in their text form.
Text FakeDom::Describe(const Variant& value) const {
  if (value.IsText()) return "\"" + value.ToText() + "\"";
  if (const FakeElement* element = ElementOf(value.ToObject())) return "#" + element->Id();
  if (value.IsObject()) return "object";
  if (value.IsEmpty()) return "empty";
  return value.ToText();
}

void FakeDom::Record(const Target& target, const Text& member, const Arguments& arguments) {
  Text call;
  switch (target.kind) {
    case Kind::kDocument: call = "document"; break;
    case Kind::kPageWindow: call = "window"; break;
    case Kind::kPopup: call = "popup"; break;
    case Kind::kTextRange: call = "range"; break;
    default: call = "#" + target.element->Id();
  }
  // For example, a write of "x" on the document logs document.write("x"), and a focus on an
  // element with id user logs #user.focus().
  call += "." + member + "(";
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    call += (i ? ", " : "") + Describe(arguments[i]);
  }
  calls_.push_back(call + ")");
}

// A released id afterwards makes Invoke fail.
void FakeDom::Release(ComObject::Id id) { live_.erase(id); }

// Reads and calls are served alike: a read falls back to the method and a
// call to the property, so both reach the same member here.
InvokeResult FakeDom::Invoke(ComObject::Id id, const Text& name, InvokeKind kind,
                             const Arguments& arguments) {
  const auto found = live_.find(id);
  if (found == live_.end()) return {};
  // Copied out: a member that hands out a reference adds to live_.
  const Target target = found->second;
  // Plain collections and frames share OnCollection; the kind stored in the target decides what
  // item returns.
  switch (target.kind) {
    case Kind::kDocument: return OnDocument(name, kind, arguments);
    case Kind::kElement: return OnElement(*target.element, name, kind, arguments);
    case Kind::kCollection:
    case Kind::kFrames: return OnCollection(target, name, arguments);
    default: return OnOther(target, name, kind, arguments);
  }
}

InvokeResult FakeDom::OnDocument(const Text& name, InvokeKind kind, const Arguments& arguments) {
  // Named members are served only for reads and calls; a put goes straight to the document
  // properties, so body, forms and the rest cannot be replaced.
  if (kind != InvokeKind::kPut) {
    // The whole tree is flattened first, so every lookup below scans in document order.
    const Collection all = InDocumentOrder(&DocumentElement());
    if (SameName(name, "documentElement")) return Ok(ObjectOrEmpty(&DocumentElement()));
    if (SameName(name, "body")) {
      const Collection bodies = WithTag(all, "body");
      // The first body in document order; none gives empty.
      return Ok(ObjectOrEmpty(bodies.empty() ? nullptr : bodies.front()));
    }
    // Each read builds a new collection holding the elements found at that moment, so elements
    // added later are not in an earlier one.
    if (SameName(name, "forms"))
      return Ok(NewReference({Kind::kCollection, nullptr, WithTag(all, "form")}));
    if (SameName(name, "frames")) {
      Collection frames;
      std::copy_if(all.begin(), all.end(), std::back_inserter(frames), [](const FakeElement* e) {
        return SameName(e->tag, "frame") || SameName(e->tag, "iframe");
      });
      return Ok(NewReference({Kind::kFrames, nullptr, std::move(frames)}));
    }
    if (SameName(name, "parentWindow")) return Ok(NewReference({Kind::kPageWindow}));
    if (SameName(name, "selection")) return Ok(NewReference({Kind::kSelection}));
    // These calls are only logged; elementFromPoint gives the root element whatever the point.
    if (SameName(name, "open") || SameName(name, "write") || SameName(name, "Close")) {
      Record({Kind::kDocument}, name, arguments);
      return Ok();
    }
    if (SameName(name, "elementFromPoint")) {
      Record({Kind::kDocument}, name, arguments);
      return Ok(ObjectOrEmpty(&DocumentElement()));
    }
    // A registered document method is looked up before the built-in lookups below, so one
    // registered under their name takes their place.
    const auto method = document_methods_.find(name);
    if (method != document_methods_.end()) return Ok(method->second(arguments));
    Text key;
    const bool by_id = SameName(name, "getElementById");
    const bool by_name = SameName(name, "getElementsByName");
    const bool by_tag = SameName(name, "getElementsByTagName");
    if (by_id || by_name || by_tag) {
      // A lookup without a text argument fails.
      if (!TextArgument(arguments, key)) return {};
      Collection found;
      for (FakeElement* element : all) {
        // Tags match without regard to case and "*" matches every element; id and name compare
        // exactly, case included.
        if (by_tag ? SameName(element->tag, key) || key == "*"
                   : element->properties.at(by_id ? "id" : "name").ToText() == key) {
          found.push_back(element);
        }
      }
      // getElementById gives the first match in document order; the other two give a collection of
      // all matches, possibly empty.
      if (by_id) return Ok(ObjectOrEmpty(found.empty() ? nullptr : found.front()));
      return Ok(NewReference({Kind::kCollection, nullptr, std::move(found)}));
    }
  }
  return ReadOrWrite(document_properties_, name, kind, arguments);
}

InvokeResult FakeDom::OnElement(FakeElement& element, const Text& name, InvokeKind kind,
                                const Arguments& arguments) {
  if (kind != InvokeKind::kPut) {
    if (SameName(name, "click")) {
      // Clicks are kept in order, and the listener runs after the click is kept.
      clicked_.push_back(&element);
      if (on_click_) on_click_(element);
      return Ok();
    }
    if (SameName(name, "focus") || SameName(name, "submit") || SameName(name, "FireEvent")) {
      Record({Kind::kElement, &element}, name, arguments);
      // FireEvent reports true, the other two report nothing.
      return Ok(SameName(name, "FireEvent") ? Variant(true) : Variant());
    }
    if (SameName(name, "tagName")) return Ok(element.tag);
    if (SameName(name, "offsetWidth") || SameName(name, "offsetHeight")) {
      // A laid-out element reports kLaidOutSize for both width and height and a hidden one 0, so a
      // visibility check can test for a nonzero size.
      return Ok(LaidOut(element) ? kLaidOutSize : 0);
    }
    if (SameName(name, "style")) return Ok(NewReference({Kind::kStyle, &element}));
    if (SameName(name, "all")) {
      Collection descendants = InDocumentOrder(&element);
      // InDocumentOrder puts the element itself first; dropping it leaves only descendants.
      descendants.erase(descendants.begin());
      return Ok(NewReference({Kind::kCollection, nullptr, std::move(descendants)}));
    }
    if (SameName(name, "options") && SameName(element.tag, "select")) {
      // Only direct children tagged option are counted, and only on a select.
      return Ok(NewReference({Kind::kCollection, nullptr, WithTag(element.children, "option")}));
    }
  }
  // Any other name, and any put, reads or writes the element's own properties.
  return ReadOrWrite(element.properties, name, kind, arguments);
}

// item() with no argument gives the first element, as the older browser did;
// an index past either end gives nothing.
InvokeResult FakeDom::OnCollection(const Target& target, const Text& name,
                                   const Arguments& arguments) {
  const Collection& items = target.items;
  if (SameName(name, "length")) {
    // length_reads_ counts every read of length, across all collections of this document.
    ++length_reads_;
    return Ok(static_cast<int32_t>(items.size()));
  }
  Text tag;
  // tags filters this collection by tag into a new one; a missing or non-text argument falls
  // through to the item check and fails.
  if (SameName(name, "tags") && TextArgument(arguments, tag)) {
    return Ok(NewReference({Kind::kCollection, nullptr, WithTag(items, tag)}));
  }
  if (!SameName(name, "item")) return {};
  FakeElement* item = nullptr;
  if (arguments.empty()) {
    if (!items.empty()) item = items.front();
  } else if (arguments[0].IsNumber()) {
    // Truncation picks the element: on a three-item collection, 1.9 reads item 1 and 3 reads
    // nothing.
    const double index = std::trunc(arguments[0].ToNumber());
    if (index >= 0 && index < static_cast<double>(items.size())) {
      item = items[static_cast<std::size_t>(index)];
    }
  } else {
    // A non-number argument, such as a name, fails outright.
    return {};
  }
  // A frames collection gives a frame window, from which frameElement leads back to the frame;
  // other collections give the element.
  if (item && target.kind == Kind::kFrames) return Ok(NewReference({Kind::kFrameWindow, item}));
  return Ok(ObjectOrEmpty(item));
}

InvokeResult FakeDom::OnOther(const Target& target, const Text& name, InvokeKind kind,
                              const Arguments& arguments) {
  // Style is the only kind here that takes writes; every other kind fails a put.
  if (target.kind == Kind::kStyle) return ReadOrWrite(target.element->style, name, kind, arguments);
  if (kind == InvokeKind::kPut) return {};
  switch (target.kind) {
    case Kind::kFrameWindow:
      if (SameName(name, "frameElement")) return Ok(ObjectOrEmpty(target.element));
      if (SameName(name, "name") || SameName(name, "id")) {
        // name and id are taken from the frame element's own properties.
        return Ok(target.element->properties.at(name));
      }
      return {};
    case Kind::kPageWindow:
      if (SameName(name, "createPopup")) {
        // The popup body is owned by elements_ but has no parent, so it is outside the document
        // tree and every lookup in it; it carries a writable innerHTML.
        elements_.push_back(NewElement("body", {{"innerHTML", Text()}}));
        popups_.push_back(elements_.back().get());
        Record(target, name, arguments);
        return Ok(NewReference({Kind::kPopup, elements_.back().get()}));
      }
      if (!SameName(name, "execScript") && !SameName(name, "navigate")) return {};
      Record(target, name, arguments);
      return Ok();
    case Kind::kSelection:
      if (!SameName(name, "createRange")) return {};
      // Without SetSelection, createRange gives empty instead of a range.
      return Ok(has_selection_ ? Variant(NewReference({Kind::kTextRange})) : Variant());
    case Kind::kTextRange:
      if (SameName(name, "htmlText")) return Ok(selection_html_);
      if (SameName(name, "Text")) return Ok(selection_text_);
      if (!SameName(name, "pasteHTML")) return {};
      Record(target, name, arguments);
      return Ok();
    case Kind::kPopup:
      if (SameName(name, "document"))
        return Ok(NewReference({Kind::kPopupDocument, target.element}));
      if (!SameName(name, "show") && !SameName(name, "hide")) return {};
      Record(target, name, arguments);
      return Ok();
    case Kind::kPopupDocument:
      // The popup's document leads to the popup's own body element.
      if (SameName(name, "body")) return Ok(ObjectOrEmpty(target.element));
      return {};
    default: return {};
  }
}

}  // namespace test_support
