/*
 * Checks how translatable text is built from parts, shown in the current language, written out and
 * read back. A value has an internal form, where a part names its text domain by a two-byte id,
 * and a stored form, where the name itself is written. The ids come from a registry shared by the
 * whole process and depend on the order of registration, so expected bytes are computed through
 * id_bytes instead of being fixed. Tests of translated output hold a german_catalogues object
 * while they call str(), because the display text is cached on first use.
 */
#include "base/tstring.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "base/log.hpp"
#include "base/translation_env.hpp"
#include "support/scopes.hpp"

namespace {

// The two bytes that follow the \x04 marker in value(), low byte first: id 300 (0x12c) gives 0x2c,
// 0x01. Asking for the id also registers a domain not seen before.
std::string id_bytes(const std::string& domain)
{
	const long id = textdomain_id(domain);
	EXPECT_GE(id, 0);
	return std::string{static_cast<char>(id & 0xff), static_cast<char>((id >> 8) & 0xff)};
}

/** The part list of a value: (domain, text), domain empty for plain parts. */
std::vector<std::pair<std::string, std::string>> parts(const translatable_string& s)
{
	std::vector<std::pair<std::string, std::string>> res;
	for(translatable_string::walker w(s); !w.eos(); w.next()) {
		// A translatable part with an empty domain name comes out the same as a plain part here,
		// so comparing part lists does not tell those two apart.
		res.emplace_back(w.translatable() ? w.textdomain() : std::string(), w.text());
	}
	return res;
}

using error_log = korvane::test::captured_log;

TEST(translatable_string, plain_values)
{
	const translatable_string empty;
	EXPECT_TRUE(empty.empty());
	EXPECT_FALSE(empty.translatable());
	EXPECT_EQ(empty.str(), "");

	// Marker bytes in plain text are not looked at.
	const std::string odd = std::string("\x02" "abc");
	const translatable_string plain(odd);
	EXPECT_FALSE(plain.translatable());
	EXPECT_EQ(plain.str(), odd);
	EXPECT_EQ(plain.value(), odd);
	EXPECT_EQ(plain.base_str(), odd);
	EXPECT_TRUE(plain == odd);
}

TEST(translatable_string, domains_get_stable_ids)
{
	const translatable_string a("Hello", "korvane-test-ids-a");
	const translatable_string b("World", "korvane-test-ids-a");
	// Position 0 is the marker, and positions 1 and 2 are the id.
	EXPECT_EQ(a.value().substr(1, 2), b.value().substr(1, 2));
	EXPECT_EQ(a.value(), "\x04" + id_bytes("korvane-test-ids-a") + "Hello");
	const long first = textdomain_id("korvane-test-ids-a");
	const long next = textdomain_id("korvane-test-ids-b-new");
	// Ids are handed out consecutively from 0, so the newest one is the count less one.
	EXPECT_EQ(next, static_cast<long>(textdomain_count()) - 1);
	EXPECT_GT(next, first);
	EXPECT_TRUE(a.translatable());
}

TEST(translatable_string, every_id_reads_back_as_its_domain)
{
	// Fill the registry past 255 so that ids with a high byte and low bytes of
	// 128 to 255 (which are negative as char) are exercised.
	while(textdomain_count() < 300) {
		// The count makes each name new, so each call adds one domain and the loop ends: at a
		// count of 12 it registers "korvane-test-fill-12" and the count becomes 13.
		textdomain_id("korvane-test-fill-" + std::to_string(textdomain_count()));
	}
	for(std::size_t id = 0; id < 300; ++id) {
		std::string name;
		ASSERT_TRUE(textdomain_name(id, name));
		const translatable_string s("msg", name);
		// The outer parentheses keep the commas inside the braces from splitting the macro's
		// arguments.
		ASSERT_EQ(parts(s), (decltype(parts(s)){{name, "msg"}})) << id;
	}
	std::string name;
	// The count itself is one past the last id, the first value that must be refused.
	EXPECT_FALSE(textdomain_name(textdomain_count(), name));
}

TEST(translatable_string, appending_plain_and_translatable_parts)
{
	const std::string d = id_bytes("korvane-test");
	translatable_string s("abc");
	s += translatable_string("Hello", "korvane-test");
	// "abc" had no marker while it stood alone; it gains \x02 once a translatable part follows.
	// The literals are split because a hex escape takes all hex digits after it, and "\x02abc"
	// would be read as one escape.
	EXPECT_EQ(s.value(), "\x02" "abc" "\x04" + d + "Hello");
	s += "def";
	EXPECT_EQ(s.value(), "\x02" "abc" "\x04" + d + "Hello" "\x02" "def");
	s += std::string("ghi");
	EXPECT_EQ(s.value(), "\x02" "abc" "\x04" + d + "Hello" "\x02" "defghi");
	EXPECT_EQ(s.base_str(), "abcHellodefghi");
	EXPECT_EQ(s.str(), "abcHellodefghi");

	// Appending a plain value after a plain part joins them.
	s += translatable_string("jkl");
	EXPECT_EQ(s.value(), "\x02" "abc" "\x04" + d + "Hello" "\x02" "defghijkl");

	// A translatable value ending in a plain part meets one beginning with a plain part.
	translatable_string t(std::string("x"));
	t += translatable_string("World", "korvane-test");
	translatable_string u = translatable_string("p") + translatable_string("Hello", "korvane-test");
	translatable_string joined = s + u;
	// The sum drops the \x02 that opens u: its "p" extends the plain part "defghijkl" that ends s,
	// and only one marker stays for the joined part.
	EXPECT_EQ(joined.value(),
		"\x02" "abc" "\x04" + d + "Hello" "\x02" "defghijklp" "\x04" + d + "Hello");

	// Adding to an empty value copies; plain to plain concatenates.
	translatable_string e;
	e += t;
	EXPECT_EQ(e, t);
	translatable_string p("ab");
	p += "cd";
	p += translatable_string("ef");
	EXPECT_EQ(p, std::string("abcdef"));
	EXPECT_EQ(p + "g", std::string("abcdefg"));
}

TEST(translatable_string, appending_nothing_keeps_the_cache)
{
	korvane::test::german_catalogues german;
	ASSERT_TRUE(german.ok());
	translatable_string s("Hello", "korvane-test");
	EXPECT_EQ(s.str(), "Hallo");
	const std::string* cache = &s.str();
	// An append that adds no text must leave the cached string in place, which the unchanged
	// address below shows; equal text alone would also pass after a new lookup.
	s += "";
	s += translatable_string();
	EXPECT_EQ(&s.str(), cache);
	EXPECT_EQ(s.str(), "Hallo");
}

TEST(translatable_string, equality)
{
	const translatable_string t("Hello", "korvane-test-missing");
	const translatable_string p("Hello");
	EXPECT_EQ(t.str(), p.str());
	// Both show "Hello", since the domain has no translation, but equality compares the values,
	// and t carries a marker and a domain id.
	EXPECT_NE(t, p);
	EXPECT_TRUE(t != std::string(""));
	EXPECT_FALSE(t == "");
	EXPECT_TRUE(p == "Hello");
	EXPECT_TRUE(translatable_string() == "");
	EXPECT_EQ(t, translatable_string("Hello", "korvane-test-missing"));
}

TEST(translatable_string, stored_form)
{
	EXPECT_EQ(translatable_string("abc").to_serialized(), "abc");
	EXPECT_EQ(translatable_string().to_serialized(), "");

	translatable_string v("Hello", "d");
	v += " world";
	EXPECT_EQ(v.value(), "\x04" + id_bytes("d") + "Hello" "\x02" " world");
	// In the stored form \x01 opens a translatable part and \x03 ends its domain name. The name
	// replaces the id because another run may number the domains differently.
	EXPECT_EQ(v.to_serialized(), "\x01" "d" "\x03" "Hello" "\x02" " world");

	// A leading plain part gains its marker once a translatable part follows.
	translatable_string w("pre ");
	w += translatable_string("Hello", "d");
	EXPECT_EQ(w.to_serialized(), "\x02" "pre " "\x01" "d" "\x03" "Hello");

	// Plain text that looks like a stored form is stored as it is and read as parts.
	const std::string looks("\x02" "xyz");
	EXPECT_EQ(translatable_string(looks).to_serialized(), looks);
	const translatable_string back = translatable_string::from_serialized(looks);
	EXPECT_EQ(back.str(), "xyz");
}

TEST(translatable_string, stored_form_round_trip)
{
	translatable_string v("a ");
	v += translatable_string("unit^Leader", "korvane-test");
	v += " and ";
	v += translatable_string("Hello", "korvane-test-other");
	v += translatable_string("Hello", "");
	const std::string stored = v.to_serialized();
	// value() does contain NUL bytes, as the high byte of an id below 256 is 0; the stored form
	// must not.
	EXPECT_EQ(stored.find('\0'), std::string::npos);
	const translatable_string back = translatable_string::from_serialized(stored);
	EXPECT_EQ(back, v);
	EXPECT_EQ(parts(back), parts(v));
	EXPECT_EQ(back.str(), "a Leader and HelloHello");
	EXPECT_EQ(back.to_serialized(), stored);
}

TEST(translatable_string, plain_stored_forms)
{
	EXPECT_EQ(translatable_string::from_serialized(""), translatable_string());
	const translatable_string p = translatable_string::from_serialized("just text");
	EXPECT_FALSE(p.translatable());
	EXPECT_EQ(p, std::string("just text"));
}

TEST(translatable_string, malformed_stored_forms_log_and_keep_what_came_before)
{
	struct row
	{
		std::string stored;
		std::string shown;
	};
	// In order: a plain part without text, a domain without a message, a domain without its \x03,
	// and two values whose first part is good and whose second is cut short. Only the good part is
	// shown.
	const std::vector<row> rows = {
		{"\x02", ""},
		{"\x01" "d" "\x03", ""},
		{"\x01" "no separator", ""},
		{"\x02" "kept" "\x02", "kept"},
		{"\x02" "kept" "\x01" "d", "kept"},
	};
	for(const row& r : rows) {
		error_log log;
		const translatable_string s = translatable_string::from_serialized(r.stored);
		EXPECT_EQ(s.str(), r.shown);
		EXPECT_EQ(log.str(), "error config: Error: invalid string: " + r.stored + "\n");
	}

	// An id that the registry never gave.
	translatable_string bad = translatable_string::from_serialized("\x02" "x");
	bad += translatable_string("y", "korvane-test");
	std::string internal = bad.value();
	// The value is \x02 x \x04 id id y, so indexes 3 and 4 hold the id, which becomes 65535.
	// Reading accepts the internal \x04 marker too, and so must check the id against the registry.
	internal[3] = '\xff';
	internal[4] = '\xff';
	error_log log;
	const translatable_string broken = translatable_string::from_serialized(internal);
	EXPECT_EQ(log.str().rfind("error config: Error: invalid string: ", 0), 0u);
	EXPECT_EQ(broken.str(), "x");
}

TEST(translatable_string, translated_through_the_catalogue)
{
	korvane::test::german_catalogues german;
	ASSERT_TRUE(german.ok()) << "the de_DE.UTF-8 locale is not installed";

	translatable_string s("Hello", "korvane-test");
	s += ", ";
	s += translatable_string("unit^Leader", "korvane-test");
	s += "! ";
	s += translatable_string("Hello", "korvane-test-other");
	s += translatable_string("unit^Nobody", "korvane-test");
	// Each part is looked up in its own domain, hence "Hallo" and "Servus" for the same message.
	// "unit^Nobody" has no translation and falls back to the message without its prefix up to the
	// ^, which base_str() keeps.
	EXPECT_EQ(s.str(), "Hallo, Anführer! ServusNobody");
	EXPECT_EQ(s.base_str(), "Hello, unit^Leader! Hellounit^Nobody");

	std::ostringstream os;
	os << s;
	EXPECT_EQ(os.str(), "Hallo, Anführer! ServusNobody");
}

TEST(translatable_string, cached_text_changes_only_after_reset)
{
	translatable_string s("Hello", "korvane-test");
	std::string english;
	{
		korvane::test::global_locale_scope c("C");
		// The first str() must run inside this scope, so that the English text is what gets cached
		// before the switch to German.
		english = s.str();
	}
	EXPECT_EQ(english, "Hello");
	korvane::test::german_catalogues german;
	ASSERT_TRUE(german.ok());
	EXPECT_EQ(s.str(), "Hello") << "the display text is cached";
	s.reset_translation();
	EXPECT_EQ(s.str(), "Hallo");
	translatable_string copy = s;
	EXPECT_EQ(copy.str(), "Hallo");
	s = "plain";
	EXPECT_EQ(s.str(), "plain");
}

TEST(translatable_string, domains_with_path_separators_are_never_looked_up)
{
	korvane::test::german_catalogues german;
	ASSERT_TRUE(german.ok());
	// From gettext's default catalogue folder this name leads to the test catalogue.
	const std::string domain = std::string("../../../../..") + KORVANE_TEST_PO_DIR + "/de/LC_MESSAGES/korvane-test";
	const translatable_string s =
		translatable_string::from_serialized("\x01" + domain + "\x03" "Hello" "\x02" " " "\x01" "\x03" "a^b");
	EXPECT_TRUE(s.translatable());
	// "Hallo" here would mean that the path had been followed. The part with the empty domain
	// still loses its "a^" prefix.
	EXPECT_EQ(s.str(), "Hello b");
}

TEST(translatable_string, empty_message_id_is_an_empty_value)
{
	error_log log;
	// gettext answers an empty message id with the catalogue's header, so such a value must never
	// reach a lookup.
	const translatable_string s("", "korvane-test");
	EXPECT_TRUE(s.empty());
	EXPECT_EQ(s.str(), "");
	EXPECT_EQ(s.to_serialized(), "");
	EXPECT_EQ(log.str(), "");
}

TEST(textdomain_registry, overlong_domain_names_are_refused)
{
	const std::string longest(max_textdomain_length, 'd');
	EXPECT_GE(textdomain_id(longest), 0);
	const std::size_t before = textdomain_count();
	// One byte over the limit gives -1 and leaves the registry as it was.
	EXPECT_EQ(textdomain_id(longest + "d"), -1);
	EXPECT_EQ(textdomain_count(), before);

	// A stored value naming such a domain keeps its text, untranslated.
	error_log log;
	const translatable_string s =
		translatable_string::from_serialized("\x01" + longest + "d" "\x03" "Hello" "\x02" " there");
	EXPECT_EQ(s.str(), "Hello there");
	EXPECT_FALSE(s.translatable());
	EXPECT_EQ(textdomain_count(), before);
	EXPECT_NE(log.str().find("text domain refused"), std::string::npos);
}

TEST(textdomain_registry, threads_register_and_read_at_once)
{
	constexpr int threads = 8;
	constexpr int per_thread = 400;
	std::vector<std::vector<long>> ids(threads, std::vector<long>(per_thread));
	std::atomic<bool> go{false};
	std::atomic<int> failures{0};
	std::vector<std::thread> pool;
	for(int t = 0; t < threads; ++t) {
		pool.emplace_back([&, t] {
			// Holds the threads until all are created, so that their registrations overlap as much
			// as possible.
			while(!go.load()) {
				std::this_thread::yield();
			}
			for(int i = 0; i < per_thread; ++i) {
				// Every thread registers the same shared names and some of its own.
				const std::string shared = "korvane-stress-shared-" + std::to_string(i);
				// Each thread writes only its own row of ids, so the rows need no lock and can be
				// read after the joins.
				ids[t][i] = textdomain_id(shared);
				const std::string own = "korvane-stress-" + std::to_string(t) + "-" + std::to_string(i);
				translatable_string v("text", own);
				v += " tail";
				const translatable_string back = translatable_string::from_serialized(v.to_serialized());
				if(back.base_str() != "text tail" || v.to_serialized().find(own) == std::string::npos) {
					++failures;
				}
				std::string name;
				if(!textdomain_name(static_cast<std::size_t>(ids[t][i]), name) || name != shared) {
					++failures;
				}
			}
		});
	}
	go = true;
	for(std::thread& th : pool) {
		th.join();
	}
	EXPECT_EQ(failures.load(), 0);
	for(int t = 1; t < threads; ++t) {
		// Threads racing to register one name must all get the same id, whichever came first.
		EXPECT_EQ(ids[t], ids[0]);
	}
}

} // namespace

TEST(translatable_string, copies_and_moves_keep_flags_and_display_text)
{
	// The flags share a word with the display text's pointer.
	korvane::test::german_catalogues german;
	ASSERT_TRUE(german.ok());
	translatable_string s("Hello", "korvane-test");
	s += " x";
	// Kept as a reference so that its address can be compared after the move.
	const std::string& shown = s.str();
	EXPECT_EQ(shown, "Hallo x");

	translatable_string copy(s);
	EXPECT_TRUE(copy.translatable());
	EXPECT_EQ(copy, s);
	EXPECT_EQ(copy.str(), "Hallo x");
	copy += " y"; // still ends in a plain part: no new marker
	EXPECT_EQ(parts(copy), (std::vector<std::pair<std::string, std::string>>{{"korvane-test", "Hello"}, {"", " x y"}}));

	translatable_string moved(std::move(s));
	EXPECT_EQ(&moved.str(), &shown) << "the display text moves with the value";
	// A moved-from value must be empty with its flags cleared, not a translatable value without
	// text.
	EXPECT_TRUE(s.empty());
	EXPECT_FALSE(s.translatable());
	EXPECT_EQ(s.str(), "");

	translatable_string target("plain");
	EXPECT_EQ(target.str(), "plain");
	target = std::move(moved);
	EXPECT_TRUE(target.translatable());
	EXPECT_EQ(target.str(), "Hallo x");
	translatable_string assigned;
	assigned = target;
	EXPECT_EQ(assigned.str(), "Hallo x");
	assigned = "plain again";
	EXPECT_FALSE(assigned.translatable());
	EXPECT_EQ(assigned.str(), "plain again");
	// The target already holds "plain again" as its display text, which the assignment must
	// replace along with the value.
	assigned = target;
	EXPECT_EQ(assigned.str(), "Hallo x");
}
