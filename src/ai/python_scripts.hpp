#pragma once

// Where scripted AIs are found. A side's "python_script" comes from scenario
// data and add-ons, so it is taken only as a bare file name and looked up only
// in the two "data/ais" folders: the user data tree's, then the data
// directory's. The working directory is never searched.

#include <string>
#include <vector>

/**
 * Whether @a name may name a script: 1 to 128 characters of letters, digits,
 * "_", "-" and ".", not starting with "." and ending in ".py".
 */
bool valid_python_script_name(const std::string& name);

/** The base directories whose "data/ais" folders hold scripts: the user data tree, then the data directory (or "."). */
std::vector<std::string> python_script_bases();

/** The path of the script @a name in the first folder that holds it; "" when none does or the name is not valid. */
std::string find_python_script(const std::string& name);

/**
 * The names of the installed scripts: the ".py" files of the two folders
 * whose first line is exactly "#!KPY", each name once, in folder order and
 * then sorted.
 */
std::vector<std::string> get_available_python_scripts();
