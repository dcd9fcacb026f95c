// Generators by name: which names make which generator, how a request text
// is split into the name and the arguments, the error of an unknown name and
// the base scenario of a generator.

#include "mapgen/map_generator.hpp"

#include "base/log.hpp"
#include "mapgen_support.hpp"
#include "serialization/string_utils.hpp"
#include "support/kvl_text.hpp"
#include "support/scopes.hpp"

#include <gtest/gtest.h>

#include <utility>

namespace {

/** A generator that records its arguments and makes the map text "abc". */
class abc_generator : public map_generator
{
public:
	explicit abc_generator(std::vector<std::vector<std::string>>* calls) : calls_(calls) {}
	bool allow_user_config() const override { return false; }
	void user_config(display&) override {}
	std::string name() const override { return "abc"; }
	std::string create_map(const std::vector<std::string>& args) override
	{
		calls_->push_back(args);
		return "abc";
	}

private:
	// Borrowed from the test: the generator goes out as a unique_ptr and is gone before the
	// expectations run, so its record has to live outside it.
	std::vector<std::vector<std::string>>* calls_;
};

/** Installs a factory for its lifetime. */
class factory_scope
{
public:
	// The hook hands out a reference, so the current factory can be moved out here before the body
	// assigns the new one over it.
	explicit factory_scope(map_generator_factory f) : saved_(std::move(map_generator_factory_hook()))
	{
		map_generator_factory_hook() = std::move(f);
	}
	// Nested scopes must end in reverse order, or an older factory comes back too early; copying
	// is deleted because a copy would restore a second time.
	~factory_scope() { map_generator_factory_hook() = std::move(saved_); }
	factory_scope(const factory_scope&) = delete;
	factory_scope& operator=(const factory_scope&) = delete;

private:
	map_generator_factory saved_;
};

TEST(map_generator, names)
{
	const config cfg;
	// A null second entry means that no generator may come back. Matching is exact: case,
	// surrounding spaces and a trailing "s" each defeat it, while the empty name picks the
	// default.
	const std::pair<const char*, const char*> rows[] = {
		{"default", "default"},
		{"", "default"},
		{"cave", "cave"},
		{"Cave", nullptr},
		{"Default", nullptr},
		{" cave", nullptr},
		{"cave ", nullptr},
		{"caves", nullptr},
		{"defaults", nullptr},
		{"unknown", nullptr},
	};
	for(const auto& [name, made] : rows) {
		SCOPED_TRACE(std::string("'") + name + "'");
		// An empty config and a null one must give the same result. The cast gives both list
		// elements one type, without which the loop's list could not be deduced.
		for(const config* c : {&cfg, static_cast<const config*>(nullptr)}) {
			const std::unique_ptr<map_generator> g = create_map_generator(name, c);
			if(made == nullptr) {
				EXPECT_EQ(g, nullptr);
			} else {
				ASSERT_NE(g, nullptr);
				EXPECT_EQ(g->name(), made);
				EXPECT_TRUE(g->allow_user_config());
			}
		}
	}
}

TEST(map_generator, requests_split_into_the_name_and_its_words)
{
	std::vector<std::string> names;
	std::vector<std::vector<std::string>> calls;
	// The lambda writes to names and calls by reference, so both are declared before the scope
	// that holds it and outlive it.
	const factory_scope fake([&](const std::string& name, const config& cfg) -> std::unique_ptr<map_generator> {
		// The seed shows that the caller's config reaches the factory: with seed=4, "cave" is
		// recorded as "cave seed 4" and an empty name as " seed 4".
		names.push_back(name + (cfg["seed"].empty() ? "" : " seed " + cfg["seed"].str()));
		return name == "cave" || name.empty() ? std::make_unique<abc_generator>(&calls) : nullptr;
	});
	const config seeded = korvane::test::parse("seed=4\n");
	struct row
	{
		const char* request;
		const char* name;
		std::vector<std::string> args;
	};
	const row rows[] = {
		{"cave  a b", "cave seed 4", {"a", "b"}},
		{"   ", " seed 4", {}},
		{"", " seed 4", {}},
		{" cave x", "cave seed 4", {"x"}},
	};
	for(const row& r : rows) {
		SCOPED_TRACE(std::string("'") + r.request + "'");
		names.clear();
		calls.clear();
		EXPECT_EQ(random_generate_map(r.request, &seeded), "abc");
		EXPECT_EQ(names, std::vector<std::string>{r.name});
		// One entry even when the row has no words: create_map must run once with an empty list,
		// not be skipped.
		EXPECT_EQ(calls, std::vector<std::vector<std::string>>{r.args});
		// The scenario request runs create_map again, so the first call's record has to go before
		// the next comparison.
		calls.clear();
		const config scenario = random_generate_scenario(r.request, &seeded);
		EXPECT_EQ(calls, std::vector<std::vector<std::string>>{r.args});
		// The base scenario: "map_data" alone.
		EXPECT_EQ(korvane::test::kvl_string(scenario),
			korvane::test::kvl_string(korvane::test::parse("map_data=abc\n")));
	}
}

TEST(map_generator, an_unknown_name_is_logged_and_makes_nothing)
{
	for(const char* request : {"caves", "Cave a", "nosuch 1 2"}) {
		SCOPED_TRACE(request);
		const std::string name = utils::split(request, ' ').front();
		korvane::test::captured_log log;
		EXPECT_EQ(random_generate_map(request, nullptr), "");
		EXPECT_EQ(random_generate_scenario(request, nullptr), config());
		const std::string line = "error config: could not find map generator '" + name + "'\n";
		const std::string text = log.str();
		const std::size_t first = text.find(line);
		ASSERT_NE(first, std::string::npos) << text;
		// Both requests above must log the line, so the search resumes one character past the
		// first hit to find a second.
		EXPECT_NE(text.find(line, first + 1), std::string::npos) << text;
	}
	// The factory itself logs nothing.
	korvane::test::captured_log log;
	EXPECT_EQ(create_map_generator("nosuch", nullptr), nullptr);
	EXPECT_EQ(log.str(), "");
}

TEST(map_generator, a_real_generator_behind_the_request)
{
	korvane::test::mapgen_scope scope(3);
	const config cave = korvane::test::parse("map_width=6\nmap_height=5\n[chamber]\nx=3\ny=3\nsize=1\n[/chamber]\n");
	const std::string map = random_generate_map("cave extra words", &cave);
	// Searching backwards from position 0 can match only at the start, so this checks the header
	// as a prefix.
	EXPECT_EQ(map.rfind("usage=map\nborder_size=1\n\n", 0), 0u) << map;
	EXPECT_NE(map.find("Uu"), std::string::npos) << map;
}

} // namespace
