/*
 * Keeps the locale name under one preferences key that both functions must share.
 */
#include "base/preferences_locale.hpp"

#include "preferences/preferences.hpp"

namespace preferences {

std::string locale()
{
	return get("locale");
}

void set_locale(const std::string& name)
{
	set("locale", name);
}

} // namespace preferences
