#pragma once

#include <string>

// The "locale" preference, which language selection reads at start-up: the text stored under
// "locale" in the preferences store.
namespace preferences {

/** The chosen locale name; empty when the user never chose a language (the system default). */
std::string locale();

/** Stores the chosen locale name. */
void set_locale(const std::string& name);

} // namespace preferences
