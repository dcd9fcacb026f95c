/*
 * Builds the texts of a data-validation failure and gets them to the player. A failed check ends
 * in kvl_exception, which throws tkvl_exception with both messages; its show() passes the joined
 * text to show_error_box. That calls the function pointer last installed by an error_box_scope, or
 * writes to the error log while the pointer is null.
 */
#include "base/kvl_exception.hpp"

#include <atomic>

#include "base/gettext.hpp"
#include "base/log.hpp"
#include "serialization/interpolate.hpp"

namespace {

std::atomic<error_box_function> installed_error_box{nullptr};

} // namespace

tkvl_exception::tkvl_exception(const translatable_string& user_msg, const std::string& dev_msg)
	: user_message(user_msg), dev_message(dev_msg)
{
}

std::string tkvl_exception::message() const
{
	// Both headings are looked up on each call, so they follow the language in force when the text
	// is built, not when the exception was thrown.
	std::string res = _("An error due to possible invalid KVL occured\nThe error message is :");
	res += "\n";
	res += user_message.str();
	res += "\n \n";
	res += _("When reporting the bug please include the following error message :");
	res += "\n";
	res += dev_message;
	return res;
}

void tkvl_exception::show(map_screen& disp) const
{
	show_error_box(disp, message());
}

void kvl_exception(const char* cond, const char* file, int line, const char* function,
	const translatable_string& message)
{
	std::string dev = "Condition '";
	dev += cond;
	dev += "' failed at ";
	dev += file;
	dev += ":";
	dev += std::to_string(line);
	dev += " in function '";
	dev += function;
	dev += "'.";
	throw tkvl_exception(message, dev);
}

translatable_string kvl_validate_missing_key(const std::string& section, const std::string& key,
	const std::string& primary_key, const std::string& primary_value)
{
	utils::string_map symbols;
	symbols["section"] = section;
	symbols["key"] = key;
	if(primary_key.empty()) {
		// N_ leaves the id as it is: gettext_interpolate needs the raw id, not a translation.
		return gettext_interpolate(N_("In section '[$section|]' the mandatory key '$key|' isn't set."), symbols);
	}
	symbols["primary_key"] = primary_key;
	symbols["primary_value"] = primary_value;
	return gettext_interpolate(
		N_("In section '[$section|]' where '$primary_key| = $primary_value' the mandatory key '$key|' isn't set."),
		symbols);
}

error_box_function current_error_box()
{
	return installed_error_box.load();
}

// One exchange both installs the box and remembers the old one; nested scopes must end in reverse
// order to restore correctly.
error_box_scope::error_box_scope(error_box_function box) : previous_(installed_error_box.exchange(box)) {}

error_box_scope::~error_box_scope()
{
	installed_error_box.store(previous_);
}

void show_error_box(map_screen& disp, const std::string& message)
{
	// Loaded once, so the pointer tested is the pointer called.
	const error_box_function box = installed_error_box.load();
	if(box != nullptr) {
		box(disp, message);
		return;
	}
	ERR_LOG(lg::log_domain_general) << message << "\n";
}
