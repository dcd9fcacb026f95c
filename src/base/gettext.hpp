#pragma once

// Translation lookup through GNU gettext.
//
// A message id may start with a context ending in '^' ("unit^Leader"): an
// untranslated id is shown without everything up to its last '^'.
//
// A source file that belongs to another text domain than the default one
// defines GETTEXT_DOMAIN before including this header, e.g.
//     #define GETTEXT_DOMAIN "korvane-lib"
// and _() / _n() then look up in that domain.

#include <string>

/** gettext of the id; untranslated: the text after the last '^'. */
const char* sgettext(const char* msgid);

/** dgettext in @a domain (codeset UTF-8), with the context rule of sgettext. */
const char* dsgettext(const char* domain, const char* msgid);

/** ngettext; the context is stripped only when the untranslated singular comes back. */
const char* sngettext(const char* singular, const char* plural, int n);

/** dngettext in @a domain (codeset UTF-8), with the rule of sngettext. */
const char* dsngettext(const char* domain, const char* singular, const char* plural, int n);

/** The empty text unchanged (the catalogue's header is not a translation); else gettext without the context rule. */
std::string gettext_or_empty(const std::string& text);

#ifdef GETTEXT_DOMAIN
#define _(String) dsgettext(GETTEXT_DOMAIN, String)
#define _n(String1, String2, Int) dsngettext(GETTEXT_DOMAIN, String1, String2, Int)
#else
#define _(String) sgettext(String)
#define _n(String1, String2, Int) sngettext(String1, String2, Int)
#endif

/** Marks a text for extraction without translating it here. */
#define N_(String) String
