// Whether a page asks for a password: the mark of a login form that a search
// by address alone would miss.
#pragma once

#include "platform/com_object.h"

namespace pageauto {

// True when the document holds a password input that the page lays out: one
// with display:none on it or a parent, or the hidden attribute, measures
// nothing and does not count. One walk over the inputs; an empty or
// unanswering document gives false.
bool HasShownPasswordInput(const platform::ComObject& document);

}  // namespace pageauto
