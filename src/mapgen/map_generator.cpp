/*
 * Finds a map generator by name and runs it. Both random_generate functions split their text at
 * spaces through generator_for, which hands the first word to create_map_generator and leaves the
 * others as arguments; an installed factory is asked there before the built-in names.
 */
#include "mapgen/map_generator.hpp"

#include "base/log.hpp"
#include "mapgen/cavegen.hpp"
#include "mapgen/mapgen.hpp"
#include "serialization/string_utils.hpp"

config map_generator::create_scenario(const std::vector<std::string>& args)
{
	config res;
	res["map_data"] = create_map(args);
	return res;
}

map_generator_factory& map_generator_factory_hook()
{
	// Built at the first call, so it is ready even for static initialisers that ask for it.
	static map_generator_factory factory;
	return factory;
}

std::unique_ptr<map_generator> create_map_generator(const std::string& name, const config* cfg)
{
	// Calling an empty std::function throws, hence the test. A factory that returns null is no
	// failure: the built-in names below still get their turn.
	if(map_generator_factory_hook()) {
		static const config empty;
		if(std::unique_ptr<map_generator> made = map_generator_factory_hook()(name, cfg != nullptr ? *cfg : empty)) {
			return made;
		}
	}
	if(name == "default" || name.empty()) {
		return std::make_unique<default_map_generator>(cfg);
	}
	if(name == "cave") {
		return std::make_unique<cave_map_generator>(cfg);
	}
	return nullptr;
}

namespace {

/** The generator of the first word of @a parms and the other words, or null with the error logged. */
std::unique_ptr<map_generator> generator_for(const std::string& parms, const config* cfg,
	std::vector<std::string>& args)
{
	args = utils::split(parms, ' ');
	const std::string name = args.empty() ? std::string() : args.front();
	// For "cave a b" name is "cave" and args ends up as a and b.
	if(!args.empty()) {
		args.erase(args.begin());
	}
	std::unique_ptr<map_generator> generator = create_map_generator(name, cfg);
	if(!generator) {
		ERR_LOG(lg::log_domain_config) << "could not find map generator '" << name << "'\n";
	}
	return generator;
}

} // namespace

config random_generate_scenario(const std::string& parms, const config* cfg)
{
	std::vector<std::string> args;
	std::unique_ptr<map_generator> generator = generator_for(parms, cfg, args);
	return generator ? generator->create_scenario(args) : config();
}

std::string random_generate_map(const std::string& parms, const config* cfg)
{
	std::vector<std::string> args;
	std::unique_ptr<map_generator> generator = generator_for(parms, cfg, args);
	return generator ? generator->create_map(args) : std::string();
}
