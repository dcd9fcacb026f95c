#pragma once

// The preprocessor in front of the KVL tokenizer: comments, "#define" /
// "#undef" / "#ifdef" / "#ifndef" / "#else" / "#endif" / "#textdomain",
// macro calls and file or directory inclusion in braces.
//
// Its output is the text with position marker lines, each beginning with the
// byte 0xFE: "line <n> <location chain>" and "textdomain <domain>".

#include "base/message_error.hpp"

#include <cstddef>
#include <iosfwd>
#include <map>
#include <string>
#include <vector>

/** One macro. Equality looks at the body and the parameters only. */
struct preproc_define
{
	preproc_define() = default;
	preproc_define(const std::string& val, const std::vector<std::string>& args, const std::string& domain, int line,
		const std::string& loc)
		: value(val), arguments(args), textdomain(domain), linenum(line), location(loc)
	{
	}

	std::string value;                  ///< the body, every byte between the "#define" line and "#enddef"
	std::vector<std::string> arguments; ///< parameter names, in the order written
	std::string textdomain;             ///< text domain in force where it was defined
	int linenum = 0;                    ///< line on which the body starts
	std::string location;               ///< location chain where it was defined

	bool operator==(const preproc_define& o) const { return value == o.value && arguments == o.arguments; }
	bool operator!=(const preproc_define& o) const { return !(*this == o); }
};

/** The macro table of a run, by name. */
using preproc_map = std::map<std::string, preproc_define>;

struct preproc_config
{
	/** An error in the preprocessor language, or a preprocessing run that failed. */
	struct error : message_error
	{
		explicit error(const std::string& msg) : message_error(msg) {}
	};
};

/** Bounds of one run, against data that expands without end. */
struct preproc_limits
{
	/** Most bytes of text a run produces, collected macro arguments included. */
	std::size_t max_output = std::size_t(512) << 20;
	/** Most macro expansions open inside one another. */
	int max_expansion_depth = 100;
	/** Most files and directories a run opens (a tree that includes itself repeatedly). */
	std::size_t max_inclusions = 250000;
	/** Most bytes a run reads from files, every inclusion of a file counted. */
	std::size_t max_input = std::size_t(256) << 20;
	/** Most errors after which reading goes on: the next one ends the run (0: the first does). */
	unsigned max_errors = 100;
	/** Most entries of the directories a run lists. */
	std::size_t max_entries = 100000;
	/** Whether errors are logged as well as added to the error log: a caller may log each failed run once. */
	bool log_errors = true;
};

/**
 * Preprocesses a file or a directory (see get_files_in_dir with main_cfg_rules)
 * as the returned stream is read. The caller owns the stream.
 *
 * With @a defines, that table is used and keeps every definition the data
 * makes; otherwise the run has an empty table of its own.
 *
 * Errors are logged (domain "config") and appended to @a error_log, one line
 * each. An error that ends the text (a malformed construct, a limit of
 * @a limits) is thrown to the reader as preproc_config::error, so a cut-off text
 * never reads as a whole one. Errors after which reading goes on (a refused
 * inclusion, an error inside a macro argument) go to the error log; without
 * one, the reader gets preproc_config::error "Error preprocessing files." at
 * the end of the text. A directory is read at most once in a run.
 */
std::istream* preprocess_file(const std::string& fname, preproc_map* defines = nullptr, std::string* error_log = nullptr,
	const preproc_limits& limits = preproc_limits());
