#include "replay/random.hpp"

#include "base/config.hpp"
#include "base/lexical_cast.hpp"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

random_source* random_generator = nullptr;

} // namespace

void random_source::set_command(config* command)
{
	next_random_index = 0;
	random_ = command;
}

int random_source::get_random()
{
	if(random_ == nullptr) {
		return std::rand() & 0x7fffffff;
	}
	const config::child_list& stored = random_->get_children("random");
	if(next_random_index < stored.size()) {
		const config& r = *stored[next_random_index++];
		return lexical_cast_default<int>(r["value"].str(), 0);
	}
	// Beyond what was recorded: draw a new number and record it with the command.
	next_random_index = static_cast<unsigned>(stored.size()) + 1;
	const int value = std::rand() & 0x7fffffff;
	random_->add_child("random")["value"] = std::to_string(value);
	return value;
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
	// A draw outside any scope would desynchronise the game silently: stop here.
	if(random_generator == nullptr) {
		std::fputs("Assertion failed: random_generator!=NULL\n", stderr);
		std::abort();
	}
	return random_generator->get_random();
}
