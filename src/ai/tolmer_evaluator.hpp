#pragma once

// The expressions in the "test" keys of the tolmer AI's commands: function
// calls ("@name(arguments)"), game variables ("$name") and arithmetic on
// decimal numbers ("^", "*", "/", "%", "+", "-" and parentheses). Results are
// text: a number, "ERR", or what could not be computed. Every step writes a
// diagnostic line to the tolmer diagnostics stream (standard output).

#include <iosfwd>
#include <map>
#include <string>
#include <vector>

class variable_set;

namespace tolmer {

/** Where the tolmer AI and its evaluators write their diagnostic lines; standard output by default. */
std::ostream& diagnostics();

/** Sends the diagnostic lines to @a out for its lifetime; the destructor restores the previous stream. */
class diagnostics_scope
{
public:
	explicit diagnostics_scope(std::ostream& out);
	~diagnostics_scope();
	diagnostics_scope(const diagnostics_scope&) = delete;
	diagnostics_scope& operator=(const diagnostics_scope&) = delete;

private:
	std::ostream* previous_;
};

class evaluator;
/** Function name to the evaluator that computes its calls; not owned. */
typedef std::map<std::string, evaluator*> function_table;

/**
 * Expands function calls and then variables. Evaluations nest (groups,
 * calls, variables holding groups); one that nests too deep or takes too
 * many steps gives "ERR".
 */
class evaluator
{
public:
	/** Neither @a functions nor @a variables (may be null) is owned. */
	evaluator(function_table* functions, const variable_set* variables) : functions_(functions), variables_(variables)
	{
	}
	virtual ~evaluator() = default;
	evaluator(const evaluator&) = delete;
	evaluator& operator=(const evaluator&) = delete;

	virtual std::string evaluate(const std::string& s);

	/** How deep evaluations may nest, and how many one top-level evaluation may make. */
	static constexpr int max_depth = 32;
	static constexpr long max_evaluations = 10000;

protected:
	function_table* functions_;
	const variable_set* variables_;
};

/** The base expansion, then arithmetic by precedence: "^", then "*", "/" and "%", then "+" and "-", left to right. */
class arithmetic_evaluator : public evaluator
{
public:
	using evaluator::evaluator;
	std::string evaluate(const std::string& s) override;

	/** Numbers and one-character operators; a group in parentheses is computed at once by evaluate. */
	std::vector<std::string> tokenize(const std::string& s);
	/** Applies the operators; empty text when none is left or an operator lacks an operand. */
	std::string evaluate_tokens(std::vector<std::string> tokens);
};

/** "x1,y1,x2,y2" (1-based, each an arithmetic expression) to the hex distance between the two hexes. */
class distance_evaluator : public arithmetic_evaluator
{
public:
	using arithmetic_evaluator::arithmetic_evaluator;
	std::string evaluate(const std::string& s) override;
};

} // namespace tolmer
