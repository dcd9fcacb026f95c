#include "replay/random.hpp"

#include "base/config.hpp"
#include "base/lexical_cast.hpp"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>

namespace {

random_source* random_generator = nullptr;

fresh_random_function& fresh_generator()
{
	static fresh_random_function generator;
	return generator;
}

[[noreturn]] void assertion_failed(const char* text)
{
	std::fprintf(stderr, "src/replay/random.cpp: Assertion failed: %s\n", text);
	std::abort();
}

/**
 * A stored number. Streams come from saves and peers: anything that is not a
 * number from 0 to 2147483647 reads as 0, so that every caller may rely on a
 * non-negative draw.
 */
int stored_number(const config& r)
{
	const leading_integer n = scan_leading_integer(r["value"].str(), static_cast<unsigned long long>(INT_MAX) + 1);
	if(!n.found || n.magnitude > static_cast<unsigned long long>(INT_MAX) || (n.negative && n.magnitude != 0)) {
		return 0;
	}
	return static_cast<int>(n.magnitude);
}

random_source& current_generator()
{
	if(random_generator == nullptr) {
		// A draw outside any scope would desynchronise the game silently: stop here.
		assertion_failed("random_generator!=NULL");
	}
	return *random_generator;
}

} // namespace

void random_source::set_command(config* command)
{
	next_random_index = 0;
	random_ = command;
}

int random_source::get_random()
{
	if(random_ == nullptr) {
		return fresh_random();
	}
	const config::child_list& stored = random_->get_children("random");
	if(next_random_index < stored.size()) {
		return stored_number(*stored[next_random_index++]);
	}
	// Beyond what was recorded: draw a new number and record it with the command.
	next_random_index = static_cast<unsigned>(stored.size()) + 1;
	const int value = fresh_random();
	random_->add_child("random").emplace_attribute("value", std::to_string(value));
	return value;
}

config* random_source::last_random() const
{
	if(random_ == nullptr) {
		assertion_failed("random_ != NULL");
	}
	const config::child_list& stored = random_->get_children("random");
	if(next_random_index == 0 || next_random_index > stored.size()) {
		return nullptr;
	}
	return stored[next_random_index - 1];
}

const config* random_source::get_random_results()
{
	const config* r = last_random();
	return r != nullptr ? r->child("results") : nullptr;
}

void random_source::set_random_results(const config& results)
{
	config* r = last_random();
	if(r == nullptr) {
		return;
	}
	// Copy first: the record may live under the very child it replaces.
	const config copy = results;
	r->clear_children("results");
	r->add_child("results", copy);
}

random_source_scope::random_source_scope(random_source* source) : previous(random_generator)
{
	random_generator = source;
}

random_source_scope::~random_source_scope()
{
	random_generator = previous;
}

int get_random()
{
	return current_generator().get_random();
}

const config* get_random_results()
{
	return current_generator().get_random_results();
}

void set_random_results(const config& results)
{
	current_generator().set_random_results(results);
}

int fresh_random()
{
	const fresh_random_function& g = fresh_generator();
	return (g ? g() : std::rand()) & 0x7fffffff;
}

fresh_random_function current_fresh_random()
{
	return fresh_generator();
}

fresh_random_scope::fresh_random_scope(fresh_random_function generator)
	: previous_(std::exchange(fresh_generator(), std::move(generator)))
{
}

fresh_random_scope::~fresh_random_scope()
{
	fresh_generator() = std::move(previous_);
}
