/*
 * Builds unit types from short text nodes and checks what they derive: alignment, genders,
 * experience, traits, variants, advancements, abilities and animations. The fixture keeps one
 * small registry of movement types, races and global traits, and its build helper passes that
 * registry with the parsed text to the unit_type constructor. Construction itself can log, so
 * tests that check messages open their log capture before they build. Many tests run a table of
 * rows through one loop, with a trace naming the failing row. Log severity, the experience
 * percentage, the animation hook and the locale are process-wide, so each change is undone before
 * the test ends.
 */
#include "units/unit_type.hpp"

#include "base/config.hpp"
#include "serialization/parser.hpp"
#include "support/scopes.hpp"

#include <gtest/gtest.h>

#include <clocale>
#include <locale>
#include <string>

using korvane::test::captured_log;
using korvane::test::severity_scope;

namespace {

config kvl(const std::string& text)
{
	config c;
	read_kvl_string(c, text);
	return c;
}

/** A unit type built against a small registry: one movement type, two races, two global traits. */
class unit_type_test : public ::testing::Test
{
protected:
	unit_type_test()
		: globals_(kvl("[trait]\nid=strong\n[/trait]\n[trait]\nid=quick\n[/trait]"))
		, race_cfg_(
			  kvl("[race]\nid=fen\nnum_traits=2\n[trait]\nid=fearless\n[/trait]\n[trait]\nid=keen\n[/trait]\n[/race]\n"
				  "[race]\nid=shade\nignore_global_traits=yes\n[trait]\nid=hollow\n[/trait]\n[/race]"))
	{
		// The key is what a type's movement_type names. Flying is set so that a test can tell a
		// type that found this entry from one left with a default.
		movement_types_.emplace("marchers", movement_type(kvl("name=marchers\nflies=yes")));
		// Races are keyed by their own id, the string a type gives in its race key.
		for(const config* r : race_cfg_.get_children("race")) {
			races_.emplace((*r)["id"].str(), unit_race(*r));
		}
	}

	unit_type build(const std::string& text) const
	{
		return unit_type(kvl(text), movement_types_, races_, globals_.get_children("trait"));
	}

	// Joins the ids in candidate order with a space after each one, the last included, so expected
	// strings end in a space and an empty list gives an empty string.
	static std::string trait_ids(const unit_type& t)
	{
		std::string out;
		for(const config* tr : t.possible_traits()) {
			out += (*tr)["id"].str() + " ";
		}
		return out;
	}

	config globals_;
	config race_cfg_;
	movement_type_map movement_types_;
	race_map races_;
};

// Matching is exact and case-sensitive: "Lawful" is refused just as a missing key is. Both fall
// back to neutral with one error line quoting the value found.
TEST_F(unit_type_test, alignment_and_its_log_line)
{
	struct row
	{
		const char* key;
		unit_type::ALIGNMENT align;
		const char* log;
	} rows[] = {
		{"alignment=lawful", unit_type::LAWFUL, ""},
		{"alignment=chaotic", unit_type::CHAOTIC, ""},
		{"alignment=neutral", unit_type::NEUTRAL, ""},
		{"", unit_type::NEUTRAL, "error config: Invalid alignment found for Pikeman: ''\n"},
		{"alignment=Lawful", unit_type::NEUTRAL, "error config: Invalid alignment found for Pikeman: 'Lawful'\n"},
	};
	for(const row& r : rows) {
		SCOPED_TRACE(r.key);
		// Must exist before the build below, because the message is written during construction.
		captured_log log;
		const unit_type t = build(std::string("name=Pikeman\n") + r.key);
		EXPECT_EQ(t.alignment(), r.align);
		EXPECT_EQ(log.str(), r.log);
	}
	EXPECT_STREQ(unit_type::alignment_id(unit_type::CHAOTIC), "chaotic");
	EXPECT_STREQ(unit_type::alignment_description(unit_type::LAWFUL), "lawful");
}

// An unset zoc follows the level: level 1 has it, no level has none. An explicit zoc wins either
// way, as with level 2 and zoc=no. Alpha is scaled by 256, so 0.5 gives 128; text that is no
// number gives 0 and 1e30 is held at the largest int. Genders keep their written order, and a list
// with no known name gives male. In advanceto, names are trimmed, empty entries dropped, and
// "null" means no target.
TEST_F(unit_type_test, genders_zoc_alpha_and_advancement_targets)
{
	struct row
	{
		const char* text;
		std::vector<unit_race::GENDER> genders;
		bool zoc;
		int alpha;
		std::vector<std::string> advances;
	} rows[] = {
		{"", {unit_race::MALE}, false, 256, {}},
		{"gender=\"female, male\"\nlevel=1", {unit_race::FEMALE, unit_race::MALE}, true, 256, {}},
		{"gender=dragon\nlevel=2\nzoc=no", {unit_race::MALE}, false, 256, {}},
		{"gender=\",,\"\nzoc=yes\nalpha=0.5", {unit_race::MALE}, true, 128, {}},
		{"alpha=ghostly\nadvanceto=null", {unit_race::MALE}, false, 0, {}},
		{"alpha=1e30\nadvanceto=\" Lancer , , Knight \"", {unit_race::MALE}, false, 2147483647, {"Lancer", "Knight"}},
	};
	for(const row& r : rows) {
		SCOPED_TRACE(r.text);
		const unit_type t = build(std::string("id=x\nalignment=lawful\n") + r.text);
		EXPECT_EQ(t.genders(), r.genders);
		EXPECT_EQ(t.has_zoc(), r.zoc);
		EXPECT_EQ(t.alpha(), r.alpha);
		EXPECT_EQ(t.advances_to(), r.advances);
		EXPECT_EQ(t.can_advance(), !r.advances.empty());
	}
}

// The base is scaled by the percentage: 40 at 70 gives 28, and a missing key counts as 500, so 150
// percent gives 750. The result is held between 1 and the largest int: 1 at 10 percent would fall
// below one and gives 1, while 2000000000 at 200 percent would be 4000000000 and gives 2147483647.
TEST_F(unit_type_test, experience_needed_under_the_percentage)
{
	struct row
	{
		const char* experience;
		int percentage;
		int needed;
	} rows[] = {
		{"", 100, 500},
		{"", 150, 750},
		{"40", 100, 40},
		{"40", 70, 28},
		{"50", 150, 75},
		{"1", 10, 1},
		{"0", 100, 1},
		{"0", 300, 1},
		{"2000000000", 200, 2147483647},
	};
	for(const row& r : rows) {
		SCOPED_TRACE(std::string(r.experience) + " at " + std::to_string(r.percentage));
		// An empty row leaves the key out altogether, which tests the default of 500 rather than
		// an empty value.
		const unit_type t =
			build(std::string("id=x\nalignment=lawful\n") + (*r.experience ? "experience=" : "") + r.experience);
		// Set after the type is built, so the percentage has to be applied when the question is
		// asked, not stored at construction.
		experience_modifier_guard guard(r.percentage);
		EXPECT_EQ(t.experience_needed(), r.needed);
		// Passing false gives the raw value, without the percentage and without the minimum: a
		// written 0 stays 0 here although the scaled answer is 1.
		EXPECT_EQ(t.experience_needed(false), *r.experience ? std::atoi(r.experience) : 500);
	}

	// Guards restore the value they found, not a fixed default: leaving the inner one returns to
	// 70, and leaving the outer one to 100.
	EXPECT_EQ(unit_type::experience_modifier(), 100);
	{
		experience_modifier_guard outer(70);
		{
			experience_modifier_guard inner(150);
			EXPECT_EQ(unit_type::experience_modifier(), 150);
		}
		EXPECT_EQ(unit_type::experience_modifier(), 70);
	}
	EXPECT_EQ(unit_type::experience_modifier(), 100);
}

// Candidates come in the order globals, race, type. An unknown race gives an empty race id, and
// ignore_race_traits then drops nothing. With a known race that key drops the global traits too,
// leaving just "own". The shade race shuts out the globals by itself, and a neutral type loses
// "fearless".
TEST_F(unit_type_test, traits_from_globals_race_and_type)
{
	struct row
	{
		const char* text;
		const char* traits;
		const char* race;
	} rows[] = {
		{"alignment=lawful", "strong quick ", ""},
		{"alignment=lawful\nrace=elsewhere\nignore_race_traits=yes", "strong quick ", ""},
		{"alignment=lawful\nrace=fen", "strong quick fearless keen ", "fen"},
		{"alignment=neutral\nrace=fen", "strong quick keen ", "fen"},
		{"alignment=lawful\nrace=fen\nignore_race_traits=yes\n[trait]\nid=own\n[/trait]", "own ", "fen"},
		{"alignment=lawful\nrace=shade\n[trait]\nid=own\n[/trait]", "hollow own ", "shade"},
	};
	for(const row& r : rows) {
		SCOPED_TRACE(r.text);
		const unit_type t = build(std::string("id=x\n") + r.text);
		EXPECT_EQ(trait_ids(t), r.traits);
		EXPECT_EQ(t.race(), r.race);
	}

	// The count comes from the race unless the type sets its own, and is 0 without a race. Fen
	// offers four candidates for two places, so chance has a say; shade offers just "hollow" for
	// three places, so nothing is left to chance.
	EXPECT_EQ(build("id=x\nalignment=lawful\nrace=fen").num_traits(), 2);
	EXPECT_TRUE(build("id=x\nalignment=lawful\nrace=fen").has_random_traits());
	EXPECT_FALSE(build("id=x\nalignment=lawful\nrace=fen\nnum_traits=0").has_random_traits());
	EXPECT_FALSE(build("id=x\nalignment=lawful\nrace=shade\nnum_traits=3").has_random_traits());
	EXPECT_EQ(build("id=x\nalignment=lawful").num_traits(), 0);
}

// Effects are applied in order and the last one that counts decides, so an add followed by a
// remove gives false. An effect counts if its trait is musthave and its unit_type list, when
// present, holds the type's id "x"; blanks around list entries are ignored. A translatable
// "musthave" does not match the plain word.
TEST_F(unit_type_test, not_living_follows_the_last_musthave_status_effect)
{
	const std::string add = "[effect]\napply_to=status\nadd=not_living\n[/effect]\n";
	const std::string remove = "[effect]\napply_to=status\nremove=not_living\n[/effect]\n";
	struct row
	{
		std::string traits;
		bool not_living;
	} rows[] = {
		{"", false},
		{"[trait]\navailability=musthave\n" + add + "[/trait]", true},
		{"[trait]\n" + add + "[/trait]", false},
		{"[trait]\navailability=musthave\n" + add + "[/trait]\n[trait]\navailability=musthave\n" + remove + "[/trait]",
			false},
		{"[trait]\navailability=musthave\n[effect]\nunit_type=\"a, "
		 "x\"\napply_to=status\nadd=not_living\n[/effect]\n[/trait]",
			true},
		{"[trait]\navailability=musthave\n[effect]\nunit_type=a,b\napply_to=status\nadd=not_living\n[/effect]\n[/"
		 "trait]",
			false},
		{"[trait]\navailability= _ \"musthave\"\n" + add + "[/trait]", false},
	};
	for(const row& r : rows) {
		SCOPED_TRACE(r.traits);
		EXPECT_EQ(build("id=x\nalignment=lawful\n" + r.traits).not_living(), r.not_living);
	}
}

// Inheritance has opposite defaults: a variation starts from nothing unless it says inherit=yes,
// while a gender child is merged onto its parent unless it says inherit=no. Lookups that find no
// variant return the type itself, so tests compare addresses to tell a real variant from that
// fallback.
TEST_F(unit_type_test, variations_and_gender_variants)
{
	const unit_type t = build(R"(id=Scout
name=Scout
alignment=lawful
hitpoints=30
movement_type=marchers
[variation]
    variation_name=mounted
    inherit=yes
    hitpoints=40
[/variation]
[variation]
    variation_name=bare
    alignment=chaotic
[/variation]
[variation]
    variation_name=mounted
    hitpoints=99
[/variation]
[male]
    hitpoints=32
[/male]
[female]
    inherit=no
    alignment=chaotic
[/female]
)");
	// Three variations are written but two kept: the second "mounted" is dropped, and the first
	// one's 40 hitpoints stand against its 99.
	ASSERT_EQ(t.variations().size(), 2u);
	const unit_type& mounted = t.get_variation("mounted");
	EXPECT_EQ(mounted.hitpoints(), 40);
	EXPECT_EQ(mounted.id(), "Scout");
	EXPECT_EQ(mounted.alignment(), unit_type::LAWFUL);
	EXPECT_TRUE(mounted.movement_type().is_flying());
	// A merged variation keeps the gender children and gets variants of its own.
	EXPECT_NE(&mounted.gender_variant(unit_race::MALE), &mounted);
	// The inherited [male] child is laid over the merged variation, so its 32 replaces the 40 of
	// "mounted".
	EXPECT_EQ(mounted.gender_variant(unit_race::MALE).hitpoints(), 32);

	// Nothing comes from the parent: hitpoints are 0, the id is empty, and no movement type is
	// found, so it does not fly.
	const unit_type& bare = t.get_variation("bare");
	EXPECT_EQ(bare.hitpoints(), 0);
	EXPECT_EQ(bare.id(), "");
	EXPECT_EQ(bare.alignment(), unit_type::CHAOTIC);
	EXPECT_FALSE(bare.movement_type().is_flying());
	EXPECT_EQ(&t.get_variation("missing"), &t);

	const unit_type& male = t.gender_variant(unit_race::MALE);
	EXPECT_EQ(male.hitpoints(), 32);
	EXPECT_EQ(male.variations().size(), 2u); // a merged gender variant keeps the variations
	// A gender variant has no gender variants of its own and answers with itself.
	EXPECT_EQ(&male.gender_variant(unit_race::MALE), &male);
	const unit_type& female = t.gender_variant(unit_race::FEMALE);
	EXPECT_EQ(female.hitpoints(), 0);
	EXPECT_EQ(female.alignment(), unit_type::CHAOTIC);
	EXPECT_EQ(&t.gender_variant(static_cast<unit_race::GENDER>(2)), &t);

	const unit_type plain = build("id=p\nalignment=lawful");
	EXPECT_EQ(&plain.gender_variant(unit_race::FEMALE), &plain);

	// A copy is deep: the same answers from separate objects.
	const unit_type copy(t);
	EXPECT_EQ(copy.id(), "Scout");
	EXPECT_EQ(copy.variations().size(), 2u);
	// Different addresses with equal values show that the copy owns its variants instead of
	// sharing those of the source.
	EXPECT_NE(&copy.gender_variant(unit_race::MALE), &male);
	EXPECT_EQ(copy.gender_variant(unit_race::MALE).hitpoints(), 32);
	EXPECT_NE(&copy.get_variation("mounted"), &mounted);
	EXPECT_EQ(trait_ids(copy), trait_ids(t));
	EXPECT_EQ(copy.has_zoc(), t.has_zoc());
}

/** A type whose every level holds a non-inheriting variation and a [male]. */
std::string nested(int levels)
{
	std::string s = "id=t\nalignment=lawful\n";
	for(int i = 0; i < levels; ++i) {
		s += "[variation]\nvariation_name=v" + std::to_string(i) + "\nalignment=lawful\n";
	}
	for(int i = 0; i < levels; ++i) {
		s += "[male]\n[/male]\n[/variation]\n";
	}
	return s + "[male]\n[/male]\n";
}

// Counts the type itself plus, recursively, its variants and variations.
int count_types(const unit_type& t)
{
	int n = 1;
	for(int g = 0; g < 2; ++g) {
		const unit_type& v = t.gender_variant(static_cast<unit_race::GENDER>(g));
		// A type without that variant returns itself; following it would count it twice and
		// recurse without end.
		if(&v != &t) {
			n += count_types(v);
		}
	}
	for(const auto& v : t.variations()) {
		n += count_types(*v.second);
	}
	return n;
}

TEST_F(unit_type_test, variant_nesting_is_bounded)
{
	// Two levels, as the game's data uses them, are built whole: the type, its
	// two gender variants with a variation each, and the variation with two gender variants.
	{
		captured_log log;
		severity_scope warnings("config", 1);
		const unit_type t = build("id=t\nalignment=lawful\n[variation]\nvariation_name=v\ninherit=yes\n[/variation]\n"
								  "[male]\n[/male]\n[female]\n[/female]\n");
		// The type is 1, each gender variant with its variation is 2, and the variation with its
		// two gender variants is 3: 1 + 2 + 2 + 3 = 8.
		EXPECT_EQ(count_types(t), 8);
		EXPECT_EQ(log.str(), "");
	}
	// Without a bound each level would double the types: 2^30 of them here.
	captured_log log;
	severity_scope warnings("config", 1);
	const unit_type t = build(nested(30));
	// Variants stop two steps below the root: t, v0, v1 in v0, male of v0, male of t, and v0 in
	// that male. What a third step would add is left out with a warning naming its path, in
	// building order: variations before gender variants.
	EXPECT_EQ(count_types(t), 6);
	EXPECT_EQ(log.str(),
		"warning config: unit type t, variation 'v0', variation 'v1': variation 'v2' nested too deeply, left out\n"
		"warning config: unit type t, variation 'v0', variation 'v1': male variant nested too deeply, left out\n"
		"warning config: unit type t, variation 'v0', male: variation 'v1' nested too deeply, left out\n"
		"warning config: unit type t, male, variation 'v0': variation 'v1' nested too deeply, left out\n"
		"warning config: unit type t, male, variation 'v0': male variant nested too deeply, left out\n");
}

// One call reaches the type, its gender variants and its variations, recursively, pairing each
// gender variant with the target's variant of the same gender.
TEST_F(unit_type_test, add_advancement_reaches_variants_and_variations)
{
	const unit_type source_template = build(R"(id=a
alignment=lawful
experience=40
[variation]
    variation_name=v
    inherit=yes
[/variation]
[female]
[/female]
)");
	const unit_type target = build("id=b\nalignment=lawful\n[female]\n[/female]\n");
	const unit_type no_female = build("id=c\nalignment=lawful");

	// The experience given replaces the type's own 40 only when it is positive and lower, so 0, 50
	// and 40 change nothing while 30 below does. Each pass starts from a fresh copy, so no
	// advancement carries over.
	for(int xp : {0, 50, 40}) {
		unit_type source(source_template);
		source.add_advancement(target, xp);
		EXPECT_EQ(source.experience_needed(false), 40) << xp;
	}

	unit_type source(source_template);
	{
		captured_log log;
		severity_scope info("config", 2);
		source.add_advancement(target, 30);
		// Five lines for five types: the type, its female, the variation merged into that female,
		// the variation, and the variation's female. Each nested call puts its own prefix in
		// front.
		EXPECT_EQ(log.str(),
			"info config: adding advancement from a to b\n"
			"info config: gendered advancement 1: adding advancement from a to b\n"
			"info config: gendered advancement 1: variation advancement: adding advancement from a to b\n"
			"info config: variation advancement: adding advancement from a to b\n"
			"info config: variation advancement: gendered advancement 1: adding advancement from a to b\n");
	}
	EXPECT_EQ(source.experience_needed(false), 30);
	EXPECT_EQ(source.advances_to(), std::vector<std::string>{"b"});
	const unit_type& female = source.gender_variant(unit_race::FEMALE);
	EXPECT_EQ(female.experience_needed(false), 30);
	EXPECT_EQ(female.advances_to(), std::vector<std::string>{"b"});
	EXPECT_EQ(source.get_variation("v").experience_needed(false), 30);
	EXPECT_EQ(source.get_variation("v").gender_variant(unit_race::FEMALE).advances_to(), std::vector<std::string>{"b"});

	captured_log log;
	severity_scope warnings("config", 1);
	unit_type other(source_template);
	other.add_advancement(no_female, 0);
	// Two warnings, since both the type and its variation have a female variant for which the
	// target has no match.
	EXPECT_EQ(log.str(), "warning config: c does not support gender 1\nwarning config: c does not support gender 1\n");
	EXPECT_EQ(female.advances_from().size(), 0u);
}

TEST_F(unit_type_test, node_values_abilities_and_attacks)
{
	const unit_type t = build(R"(id=x
alignment=lawful
image=units/x.png
hitpoints="33 hp"
movement=5
cost=17
level=2
usage=fighter
[abilities]
    [regenerate]
        name=mend
        description=heals
    [/regenerate]
    [heals]
        id=cure
        name=cure
    [/heals]
    [heals]
        id=silent
    [/heals]
[/abilities]
[attack]
    name=club
[/attack]
[attack]
    name=sling
[/attack]
)");
	// The leading number is read and the text after it ignored.
	EXPECT_EQ(t.hitpoints(), 33);
	EXPECT_EQ(t.movement(), 5);
	EXPECT_EQ(t.cost(), 17);
	EXPECT_EQ(t.level(), 2);
	EXPECT_TRUE(t.has_zoc());
	EXPECT_EQ(t.usage(), "fighter");
	EXPECT_EQ(t.image_profile(), "units/x.png");
	EXPECT_EQ(t.unit_description().str(), "No description available");
	// Abilities are grouped by node name, "heals" before "regenerate", rather than in written
	// order, and one without a name is not listed. Tooltips run parallel to the names, with an
	// empty string where no description is given.
	EXPECT_EQ(t.abilities(), (std::vector<std::string>{"cure", "mend"}));
	EXPECT_EQ(t.ability_tooltips(), (std::vector<std::string>{"", "heals"}));
	// This lookup goes by node name, whereas has_ability_by_id goes by the id key. So "cure" fails
	// here as an id, and "mend" fails below because it is only a name.
	EXPECT_TRUE(t.has_ability("heals"));
	EXPECT_FALSE(t.has_ability("cure"));
	EXPECT_TRUE(t.has_ability_by_id("silent"));
	EXPECT_FALSE(t.has_ability_by_id("mend"));
	const std::vector<attack_type> attacks = t.attacks();
	ASSERT_EQ(attacks.size(), 2u);
	EXPECT_EQ(attacks[1].id(), "sling");
	EXPECT_EQ(t.race_ptr(), &t.gender_variant(unit_race::MALE) == &t ? t.race_ptr() : nullptr);
	EXPECT_EQ(t.race(), "");
}

/** Records every node the display layer is asked to animate. */
struct counted_animation : animation_body
{
	// Returns a separate object of the same type, which lets a copied unit type own its
	// animations.
	std::unique_ptr<animation_body> clone() const override { return std::make_unique<counted_animation>(*this); }
};
// Shared by every call of the hook, so a test resets it before counting.
int animation_requests = 0;
struct fill_animations : animation_hooks
{
	void initialize_anims(animation_list& anims, const config&) override
	{
		++animation_requests;
		anims.emplace_back(std::make_unique<counted_animation>());
	}
};

TEST_F(unit_type_test, animations_come_from_the_hook_once)
{
	const unit_type t = build("id=x\nalignment=lawful");
	// The empty answer given without a hook must not be remembered, or the calls below would still
	// find nothing.
	EXPECT_TRUE(t.animations().empty()); // no display layer installed

	// Declared before the scope that installs it, so it is destroyed after that scope has ended.
	fill_animations filler;
	animation_hooks_scope hook(filler);
	animation_requests = 0;
	EXPECT_EQ(t.animations().size(), 1u);
	EXPECT_EQ(t.animations().size(), 1u);
	EXPECT_EQ(animation_requests, 1);
	// Animations already built are cloned with the type: the copy has its own object and the hook
	// is not asked again.
	const unit_type copy(t);
	EXPECT_EQ(copy.animations().size(), 1u);
	EXPECT_NE(copy.animations()[0].get(), t.animations()[0].get());
	EXPECT_EQ(animation_requests, 1);
}

} // namespace

namespace {

TEST_F(unit_type_test, decimals_do_not_follow_the_locale)
{
	const char* previous = std::setlocale(LC_ALL, nullptr);
	// The text is copied because a later setlocale call may overwrite the storage behind the
	// returned pointer.
	const std::string saved = previous != nullptr ? previous : "C";
	if(std::setlocale(LC_ALL, "de_DE.UTF-8") == nullptr) {
		GTEST_SKIP() << "de_DE.UTF-8 is not installed";
	}
	// The C locale steers functions such as strtod and the global C++ locale steers new streams,
	// so both are switched to cover either way of parsing.
	const std::locale saved_global = std::locale::global(std::locale("de_DE.UTF-8"));
	// Results go into locals and are checked after the locale is restored. Parsing by the German
	// locale would stop at the point and read 0.5 as 0.
	const int alpha = build("id=x\nalignment=lawful\nalpha=0.5").alpha();
	const double weight = attack_type(kvl("attack_weight=0.25\ndefense_weight=1,5")).attack_weight();
	const double comma = attack_type(kvl("defense_weight=\"1,5\"")).defense_weight();
	std::locale::global(saved_global);
	// Comes last because std::locale::global also sets the C locale when given a named locale.
	std::setlocale(LC_ALL, saved.c_str());
	EXPECT_EQ(alpha, 128);
	EXPECT_DOUBLE_EQ(weight, 0.25);
	EXPECT_DOUBLE_EQ(comma, 1.0); // a comma is no decimal mark here
}

} // namespace
