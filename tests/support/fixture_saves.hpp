#pragma once

// The saves of tests/fixtures/commands/saves.cfg written into the user's
// saves folder with their modification times, and the save index entries the
// fixture holds put in the in-memory index (inside a save_index_scope).

#include "base/config.hpp"
#include "base/filesystem.hpp"
#include "sides/savegame.hpp"
#include "support/kvl_text.hpp"
#include "support/test_support.hpp"

#include <ctime>
#include <string>
#include <utime.h>

namespace korvane::test {

/** The path of the save @a name as listed. */
inline std::string save_path(const std::string& name)
{
	std::string file = name;
	save_name_to_file(file);
	return get_saves_dir() + "/" + file;
}

/** Writes the save @a name with @a text, modified at @a when. */
inline void write_fixture_save(const std::string& name, const std::string& text, std::time_t when)
{
	const std::string path = save_path(name);
	write_file(path, text);
	utimbuf times{when, when};
	::utime(path.c_str(), &times);
}

/** Installs the fixture's saves, written "age" seconds before @a now; their names, newest first. */
inline std::vector<std::string> install_fixture_saves(std::time_t now)
{
	const config fixture = parse(slurp(std::string(KORVANE_FIXTURES_DIR) + "/commands/saves.cfg"));
	std::vector<std::string> names;
	for(const config* save : fixture.get_children("fixture_save")) {
		const config* game = save->child("game");
		const std::string text = game != nullptr ? kvl_string(*game) : (*save)["text"].str();
		write_fixture_save((*save)["name"].str(), text, now - std::atoi((*save)["age"].c_str()));
		names.push_back((*save)["name"].str());
	}
	if(const config* index = fixture.child("save_index")) {
		for(const config* entry : index->get_children("save")) {
			save_index_summary((*entry)["save"].str()) = *entry;
		}
	}
	return names;
}

} // namespace korvane::test
