#include "base/preferences_locale.hpp"

namespace preferences {

namespace {
std::string& stored_locale()
{
	static std::string value;
	return value;
}
} // namespace

std::string locale()
{
	return stored_locale();
}

void set_locale(const std::string& name)
{
	stored_locale() = name;
}

} // namespace preferences
