// Parses and writes a generated document of about 20 MB as KVL text and as
// binary KVL, beside toml++ parsing the same document as TOML and RapidJSON
// parsing it as JSON; then one element of 200,000 attributes whose keys come
// in reverse order. Prints MB/s and the ratios; best of several runs.
//
//   bench_kvl [megabytes]

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <random>
#include <sstream>
#include <string>

#include "base/config.hpp"
#include "serialization/binary_kvl.hpp"
#include "serialization/parser.hpp"
#include "serialization/writer.hpp"

#ifdef KORVANE_BENCH_COMPARE
#include <rapidjson/document.h>
#include <toml++/toml.h>
#endif

namespace {

// The table must keep 20 entries: sentence draws indices 0 to 19 and make_document takes
// remainders by 20. Order matters too, since attack types come from indices 6 to 8 (blade, pierce,
// impact) and resistance keys from 6 to 11.
const char* const words[] = {"sword", "spear", "bow", "fire", "cold", "arcane", "blade", "pierce", "impact",
	"leader", "village", "forest", "hills", "mountains", "castle", "elves", "orcs", "dwarves", "undead", "drakes"};

// Joins n random words with single spaces, the separator going before each word but the first; n
// of 0 gives an empty string. Each word takes a draw from the caller's generator, so changing n
// shifts every value drawn later.
std::string sentence(std::mt19937& rng, int n)
{
	std::uniform_int_distribution<int> w(0, 19);
	std::string s;
	for(int i = 0; i < n; ++i) {
		if(i) {
			s += ' ';
		}
		s += words[w(rng)];
	}
	return s;
}

/** Many unit types, each with attributes, translatable texts and a few attacks. */
config make_document(std::size_t target_bytes)
{
	// The fixed seed gives the same document on each run with the same standard library, so
	// timings of separate runs compare. Adding, removing or reordering draws below changes the
	// rest of the document.
	std::mt19937 rng(12345);
	std::uniform_int_distribution<int> num(1, 100);
	config root;
	root["version"] = "1.0";
	std::size_t approx = 0;
	// The size is an estimate, not a measurement: each unit counts as 760 bytes, so a target of
	// 20,000,000 stops after 26,316 units. A target of 0 leaves only the version attribute.
	for(int i = 0; approx < target_bytes; ++i) {
		config& u = root.add_child("unit_type");
		u["id"] = "unit_" + std::to_string(i);
		u["name"] = translatable_string(sentence(rng, 2), "korvane-units");
		u["description"] = translatable_string(sentence(rng, 12), "korvane-units");
		u["hitpoints"] = std::to_string(num(rng));
		u["movement"] = std::to_string(num(rng) % 9);
		u["cost"] = std::to_string(num(rng));
		u["experience"] = std::to_string(num(rng) * 3);
		u["alignment"] = "neutral";
		u["race"] = words[num(rng) % 20];
		u["image"] = "units/" + std::string(words[num(rng) % 20]) + "/unit-" + std::to_string(i) + ".png";
		for(int a = 0; a < 3; ++a) {
			config& at = u.add_child("attack");
			at["name"] = words[num(rng) % 20];
			at["description"] = translatable_string(sentence(rng, 1), "korvane-units");
			// The remainder is 0 to 2, so the index stays within 6 to 8.
			at["type"] = words[6 + num(rng) % 3];
			at["range"] = a == 2 ? "ranged" : "melee";
			at["damage"] = std::to_string(num(rng) % 20);
			at["number"] = std::to_string(num(rng) % 5 + 1);
		}
		config& r = u.add_child("resistance");
		for(int k = 0; k < 6; ++k) {
			// With k from 0 to 5 the index runs from 6 to 11, so the six keys are distinct and the
			// cap at 19 is not reached; it would matter only if the loop grew past 14.
			r[words[k + 6 > 19 ? 19 : k + 6]] = std::to_string(num(rng));
		}
		approx += 760;
	}
	return root;
}

// Writes a quoted string for both JSON and TOML. Escaping quotes and backslashes is enough here
// because the generated texts hold no control characters.
void json_escape(std::string& out, const std::string& s)
{
	out += '"';
	for(char c : s) {
		if(c == '"' || c == '\\') {
			out += '\\';
		}
		out += c;
	}
	out += '"';
}

/** The same tree as JSON: attributes as strings, children of a tag as an array. */
void to_json(std::string& out, const config& c)
{
	out += '{';
	// One flag serves both loops, so a comma also separates the last attribute from the first
	// child list, and an element without attributes starts with no stray comma.
	bool first = true;
	for(const auto& v : c.values()) {
		if(!first) {
			out += ',';
		}
		first = false;
		json_escape(out, v.first);
		out += ':';
		json_escape(out, v.second.base_str());
	}
	for(const auto& e : c.child_lists()) {
		if(!first) {
			out += ',';
		}
		first = false;
		json_escape(out, e.first);
		out += ":[";
		for(std::size_t i = 0; i < e.second.size(); ++i) {
			if(i) {
				out += ',';
			}
			to_json(out, *e.second[i]);
		}
		out += ']';
	}
	out += '}';
}

/** The same tree as TOML: attributes as strings, children as arrays of tables. */
void to_toml(std::string& out, const config& c, const std::string& path)
{
	// Attributes must come before the children: in TOML a key written after a table header belongs
	// to that table, not to the parent.
	for(const auto& v : c.values()) {
		out += v.first;
		out += " = ";
		json_escape(out, v.second.base_str());
		out += '\n';
	}
	for(const auto& e : c.child_lists()) {
		// Headers carry the full path, so an attack inside a unit becomes [[unit_type.attack]].
		// TOML attaches it to the latest unit_type, which is why each child is written out whole
		// before its next sibling.
		const std::string p = path.empty() ? e.first : path + "." + e.first;
		for(const config* child : e.second) {
			out += "\n[[" + p + "]]\n";
			to_toml(out, *child, p);
		}
	}
}

using clock_type = std::chrono::steady_clock;

/**
 * Best of @a runs. @a f returns the time its work ended, so that destroying
 * what it built (a tree, a DOM, a table) is left out for every parser alike.
 */
double best_seconds(int runs, const std::function<clock_type::time_point()>& f)
{
	// Starts above any plausible time, so the first run replaces it; with no runs it is returned
	// as it stands.
	double best = 1e9;
	for(int i = 0; i < runs; ++i) {
		const auto t0 = clock_type::now();
		const auto t1 = f();
		best = std::min(best, std::chrono::duration<double>(t1 - t0).count());
	}
	return best;
}

// Counts a megabyte as 1,000,000 bytes: 20,000,000 bytes in 0.1 s give 200 MB/s.
double mbps(std::size_t bytes, double seconds)
{
	return bytes / 1e6 / seconds;
}

} // namespace

int main(int argc, char** argv)
{
	// An argument that is not a number reads as 0, which leaves a document with no units.
	const double megabytes = argc > 1 ? std::atof(argv[1]) : 20.0;
	const config doc = make_document(static_cast<std::size_t>(megabytes * 1e6));
	const int runs = 5;

	std::ostringstream text_out;
	write_kvl(text_out, doc);
	const std::string text = text_out.str();
	std::ostringstream bin_out;
	write_compressed(bin_out, doc);
	const std::string binary = bin_out.str();

	const double t_parse = best_seconds(runs, [&] {
		config c;
		read_kvl_string(c, text);
		return clock_type::now();
	});
	const double t_write = best_seconds(runs, [&] {
		std::ostringstream out;
		write_kvl(out, doc);
		return clock_type::now();
	});
	const double t_bread = best_seconds(runs, [&] {
		config c;
		// Filling the stream from the string falls inside the timed span, so the binary read
		// figure includes it.
		std::istringstream in(binary);
		read_compressed(c, in);
		return clock_type::now();
	});
	const double t_bwrite = best_seconds(runs, [&] {
		std::ostringstream out;
		write_compressed(out, doc);
		return clock_type::now();
	});
	{
		// Checked once outside the timings: a parser that lost data would otherwise still print a
		// speed.
		config check;
		read_kvl_string(check, text);
		if(check != doc) {
			std::fprintf(stderr, "text round trip differs\n");
			return 1;
		}
	}

	std::printf("document: %zu unit types; KVL text %.1f MB, binary KVL %.1f MB\n", doc.get_children("unit_type").size(),
		text.size() / 1e6, binary.size() / 1e6);
	std::printf("%-28s %8.1f ms %8.1f MB/s\n", "KVL text parse", t_parse * 1e3, mbps(text.size(), t_parse));
	std::printf("%-28s %8.1f ms %8.1f MB/s\n", "KVL text write", t_write * 1e3, mbps(text.size(), t_write));
	std::printf("%-28s %8.1f ms %8.1f MB/s\n", "binary KVL read", t_bread * 1e3, mbps(binary.size(), t_bread));
	std::printf("%-28s %8.1f ms %8.1f MB/s\n", "binary KVL write", t_bwrite * 1e3, mbps(binary.size(), t_bwrite));
	// Divides times rather than MB/s because the two encodings differ in size: 100 ms against 25
	// ms prints 4.00x.
	std::printf("binary read / text parse (same tree): %.2fx faster\n", t_parse / t_bread);

	// One element whose attributes come in reverse key order, as a hostile peer may send them.
	{
		const int count = 200000;
		std::string reversed = "[element]\n";
		// Six padded digits make text order equal number order, so each new key sorts before all
		// those already read. A sorted array that shifted its entries on each insert would make
		// about 20 billion moves for 200,000 keys.
		for(int i = count - 1; i >= 0; --i) {
			char line[32];
			std::snprintf(line, sizeof line, "key%06d=%d\n", i, i);
			reversed += line;
		}
		reversed += "[/element]\n";
		const double t_reversed = best_seconds(3, [&] {
			config c;
			read_kvl_string(c, reversed);
			return clock_type::now();
		});
		config check;
		read_kvl_string(check, reversed);
		const config* e = check.child("element");
		// The null test must come first, as the others dereference e. The count shows that no key
		// was lost or merged, and the first key that iteration starts in sorted order.
		if(e == nullptr || e->values().size() != static_cast<std::size_t>(count)
			|| e->values().begin()->first != "key000000") {
			std::fprintf(stderr, "reversed keys read wrongly\n");
			return 1;
		}
		std::printf("%-28s %8.1f ms %8.1f MB/s (%d attributes, %.1f MB)\n", "KVL text, keys reversed", t_reversed * 1e3,
			mbps(reversed.size(), t_reversed), count, reversed.size() / 1e6);
	}

#ifdef KORVANE_BENCH_COMPARE
	std::string json;
	to_json(json, doc);
	std::string toml;
	to_toml(toml, doc, "");
	const double t_json = best_seconds(runs, [&] {
		rapidjson::Document d;
		d.Parse(json.data(), json.size());
		if(d.HasParseError()) {
			std::fprintf(stderr, "json parse error\n");
			std::exit(1);
		}
		return clock_type::now();
	});
	const double t_toml = best_seconds(runs, [&] {
		toml::table t = toml::parse(toml);
		// The root always has a version attribute, so an empty table means the parse failed.
		if(t.empty()) {
			std::exit(1);
		}
		return clock_type::now();
	});
	std::printf("%-28s %8.1f ms %8.1f MB/s (%.1f MB)\n", "toml++ parse (TOML)", t_toml * 1e3, mbps(toml.size(), t_toml),
		toml.size() / 1e6);
	std::printf("%-28s %8.1f ms %8.1f MB/s (%.1f MB)\n", "RapidJSON DOM parse (JSON)", t_json * 1e3,
		mbps(json.size(), t_json), json.size() / 1e6);
	// The first figure compares times for the same tree, the second throughput over each format's
	// own size. KVL at 20 MB in 100 ms against TOML at 25 MB in 500 ms would print 5.00x and
	// 4.00x.
	std::printf("KVL text parse vs toml++:    %.2fx the speed for the same tree (%.2fx in MB/s)\n", t_toml / t_parse,
		mbps(text.size(), t_parse) / mbps(toml.size(), t_toml));
	// A figure below 1 means that RapidJSON was the faster of the two.
	std::printf("KVL text parse vs RapidJSON: %.2fx the speed for the same tree (%.2fx in MB/s)\n", t_json / t_parse,
		mbps(text.size(), t_parse) / mbps(json.size(), t_json));
#endif
	return 0;
}
