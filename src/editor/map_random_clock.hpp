#pragma once

// The random map generator's numbers for an editor run, seeded from the
// clock. Apart from the entry because the generator's header and the map
// display's do not mix.

#include <memory>

class map_random;
class map_random_scope;

class clock_seeded_map_random
{
public:
	clock_seeded_map_random();
	~clock_seeded_map_random();
	clock_seeded_map_random(const clock_seeded_map_random&) = delete;
	clock_seeded_map_random& operator=(const clock_seeded_map_random&) = delete;

private:
	std::unique_ptr<map_random> generator_;
	std::unique_ptr<map_random_scope> scope_;
};
