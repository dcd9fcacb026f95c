#pragma once

// Unit data for the unit tests: the game's own data directory read once per
// program, small registries made from KVL text, and a synchronised random
// source that hands back scripted numbers and records every draw.

#include "base/config.hpp"
#include "replay/random.hpp"
#include "serialization/parser.hpp"
#include "serialization/preprocessor.hpp"
#include "support/scopes.hpp"
#include "units/game_data.hpp"

#include <istream>
#include <memory>
#include <string>
#include <vector>

namespace korvane::test {

/** A registry with the node it was filled from (races point into it). */
struct unit_data
{
	config cfg;
	game_data data;

	explicit unit_data(const config& game_cfg) : cfg(game_cfg)
	{
		if(const config* units = cfg.child("units")) {
			data.set_config(*units);
		}
	}
	const unit_type& type(const std::string& id) const { return data.unit_types.at(id); }
	/** The [units] node: races and global traits. */
	const config& units() const { return *cfg.child("units"); }
};

/** The game's data directory, preprocessed and read once. */
inline const unit_data& core_unit_data()
{
	static const unit_data data = [] {
		data_dir_scope dd(KORVANE_SOURCE_DIR);
		config game_cfg;
		std::unique_ptr<std::istream> in(preprocess_file("data/"));
		read_kvl(game_cfg, *in);
		return unit_data(game_cfg);
	}();
	return data;
}

/** A registry from the text of a whole game configuration holding one [units] node. */
inline std::unique_ptr<unit_data> unit_data_from(const std::string& kvl)
{
	config cfg;
	read_kvl_string(cfg, kvl);
	return std::make_unique<unit_data>(cfg);
}

/**
 * Installs a synchronised random source for its lifetime that hands back
 * @a values in order; draws beyond them are new numbers, recorded as well.
 */
class scripted_random
{
public:
	explicit scripted_random(const std::vector<int>& values = {}) : scripted_(values.size())
	{
		for(int v : values) {
			command_.add_child("random")["value"] = std::to_string(v);
		}
		source_.set_command(&command_);
	}
	scripted_random(const scripted_random&) = delete;
	scripted_random& operator=(const scripted_random&) = delete;

	/**
	 * Whether exactly the scripted numbers were drawn: none beyond them was
	 * recorded, and the next draw (taken here) is a new one.
	 */
	bool drew_exactly_the_script()
	{
		if(recorded() != scripted_) {
			return false;
		}
		get_random();
		return recorded() == scripted_ + 1;
	}
	std::size_t recorded() const { return command_.get_children("random").size(); }

private:
	std::size_t scripted_;
	config command_;
	random_source source_;
	random_source_scope scope_{&source_};
};

} // namespace korvane::test
