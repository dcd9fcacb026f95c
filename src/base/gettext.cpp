/*
 * Wraps the libintl lookups so that a message id may carry a context before a '^', which is cut
 * off when the lookup hands the id itself back.
 */
#include "base/gettext.hpp"

#include <libintl.h>

#include <cstring>

namespace {

/** The text after the last '^' of an id that came back untranslated. */
const char* strip_context(const char* msgid, const char* result)
{
	// Compares addresses, not text: gettext returns the very pointer it was given when it finds no
	// translation.
	if(result != msgid) {
		return result;
	}
	const char* caret = std::strrchr(msgid, '^');
	return caret == nullptr ? msgid : caret + 1;
}

} // namespace

const char* sgettext(const char* msgid)
{
	return strip_context(msgid, gettext(msgid));
}

const char* dsgettext(const char* domain, const char* msgid)
{
	bind_textdomain_codeset(domain, "UTF-8");
	return strip_context(msgid, dgettext(domain, msgid));
}

const char* sngettext(const char* singular, const char* plural, int n)
{
	return strip_context(singular, ngettext(singular, plural, static_cast<unsigned long>(n)));
}

const char* dsngettext(const char* domain, const char* singular, const char* plural, int n)
{
	bind_textdomain_codeset(domain, "UTF-8");
	return strip_context(singular, dngettext(domain, singular, plural, static_cast<unsigned long>(n)));
}

std::string gettext_or_empty(const std::string& text)
{
	// gettext answers an empty id with the catalogue's header entry, so empty text must not reach
	// it.
	if(text.empty()) {
		return text;
	}
	return gettext(text.c_str());
}
