/*
 * Turns an expression text into a result text through three evaluators that build on each other.
 * The base pass splits the text at parentheses, replaces function calls by the results of the
 * evaluators registered for them, and then expands variables. The arithmetic pass tokenizes what
 * is left and applies the operators level by level, going back into evaluate for a group. The
 * distance pass has its coordinates computed by the arithmetic one. Each evaluation first creates
 * a nesting object, whose static counters bound depth and work across all evaluators.
 */
#include "ai/tolmer_evaluator.hpp"

#include "base/log.hpp"
#include "map/location.hpp"
#include "serialization/interpolate.hpp"
#include "serialization/string_utils.hpp"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <iostream>
#include <sstream>

namespace tolmer {

namespace {

std::ostream* diagnostics_stream = &std::cout;

const lg::log_domain& log_ai = lg::log_domain_ai;

// An operator added here also needs a place in a precedence level and a case in evaluate_tokens,
// where the default case subtracts.
const std::string operators = "^*/%+-";

/**
 * Counts one evaluation for its lifetime. A variable may hold a group that
 * names the variable again, so nesting is bounded; a variable holding two
 * such groups doubles the work at every level, so the evaluations of one
 * top-level call are bounded too.
 */
class nesting
{
public:
	nesting()
	{
		// Depth 0 means a top-level call, which starts with a fresh count. The counters are plain
		// statics shared by all evaluators, so they suit evaluation on one thread.
		if(depth_ == 0) {
			count_ = 0;
		}
		++depth_;
		++count_;
	}
	~nesting() { --depth_; }
	nesting(const nesting&) = delete;
	nesting& operator=(const nesting&) = delete;

	bool refused() const
	{
		// An arithmetic evaluation counts twice, once for itself and once for the base pass it
		// calls, so 10000 allows about 5000 of them.
		if(depth_ > evaluator::max_depth || count_ > evaluator::max_evaluations) {
			diagnostics() << "evaluator nesting too deep\n";
			return true;
		}
		return false;
	}

private:
	static int depth_;
	static long count_;
};

int nesting::depth_ = 0;
long nesting::count_ = 0;

/** The C library's text-to-integer reading, held to a range no hex arithmetic overflows. */
int bounded_int(const std::string& text)
{
	errno = 0;
	long v = std::strtol(text.c_str(), nullptr, 10);
	const long limit = 1000000;
	if(v > limit) {
		v = limit;
	} else if(v < -limit) {
		v = -limit;
	}
	return static_cast<int>(v);
}

std::string number_text(double v)
{
	std::ostringstream out;
	// Default formatting keeps six significant digits, and each intermediate result passes through
	// here: "1/3*3" becomes 0.333333 and then 0.999999.
	out << v;
	return out.str();
}

} // namespace

std::ostream& diagnostics()
{
	return *diagnostics_stream;
}

diagnostics_scope::diagnostics_scope(std::ostream& out) : previous_(diagnostics_stream)
{
	// The initializer has already saved the old stream. Nested scopes must end in reverse order to
	// restore properly, and out must outlive the scope.
	diagnostics_stream = &out;
}

diagnostics_scope::~diagnostics_scope()
{
	diagnostics_stream = previous_;
}

std::string evaluator::evaluate(const std::string& s)
{
	const nesting level;
	if(level.refused()) {
		return "ERR";
	}
	std::ostream& out = diagnostics();
	out << "got here eval:" << s << std::endl;
	const std::vector<std::string> pieces = utils::parenthetical_split(s, 0, "(", ")");
	bool pending = false;
	std::string name;
	std::string result;
	// Even pieces lie outside the outermost parentheses, odd ones inside. "3+@distance(1,1,1,4)"
	// gives "3+@distance" and "1,1,1,4"; the call yields 3, so the result is "3+3".
	for(std::size_t i = 0; i < pieces.size(); ++i) {
		std::string piece = pieces[i];
		if(i % 2 == 0) {
			out << "got here: t :" << piece << std::endl;
			const std::vector<std::string> parts = utils::split(piece, '@');
			out << "got here: temp :" << parts.size() << std::endl;
			if(piece.find('@') != std::string::npos) {
				pending = true;
			}
			if(parts.size() > 2) {
				INF_LOG(log_ai) << "evaluator syntax error:\n\t" << s << "\n";
				out << "evaluator syntax error:\n\t" << s << std::endl;
			}
			out << "eval size:" << parts.size() << std::endl;
			if(pending && !parts.empty()) {
				out << "temp " << parts.front() << std::endl;
				// Two parts are the text before the call and the function's name, as in
				// "3+@distance". With "@distance" alone there is one part, the name, and nothing
				// to keep in front of it.
				if(parts.size() == 2) {
					piece = parts[0];
					name = parts[1];
				} else {
					out << "got lost::" << parts.front() << std::endl;
					piece.clear();
					name = parts[0];
				}
			} else {
				piece = parts.empty() ? std::string() : parts.front();
			}
		} else if(pending) {
			out << "function: " << name << std::endl;
			// Without a table f is a singular iterator that must not be compared, so the null test
			// has to come first in the condition below.
			const auto f = functions_ != nullptr ? functions_->find(name) : function_table::iterator();
			if(functions_ == nullptr || f == functions_->end() || f->second == nullptr) {
				out << "function undefined: " << name << std::endl;
				INF_LOG(log_ai) << "error: evaluator function undefined: " << name << "\n";
				piece = "ERR";
			} else {
				out << "function ::: " << name << " ::: " << name << std::endl;
				// The arguments are handed over as raw text; the called evaluator expands and
				// computes them itself.
				piece = f->second->evaluate(piece);
			}
			pending = false;
		} else if(!piece.empty()) {
			// The split removed the parentheses; they go back so that tokenize can still see the
			// group as a unit.
			piece = "(" + piece + ")";
		}
		result += piece;
	}
	// Variables are expanded after the calls were made, so a call that stands in a variable's
	// value is not run by this pass.
	return variables_ != nullptr ? utils::expand_variables(result, *variables_) : result;
}

std::string arithmetic_evaluator::evaluate(const std::string& s)
{
	const nesting level;
	if(level.refused()) {
		return "ERR";
	}
	std::string t = evaluator::evaluate(s);
	const std::vector<std::string> tokens = tokenize(t);
	std::ostream& out = diagnostics();
	out << "tokens:" << std::endl;
	for(const std::string& token : tokens) {
		out << "\t" << token << std::endl;
	}
	// Only empty or blank text yields no tokens, and it is returned unchanged.
	if(!tokens.empty()) {
		out << "got here tokenless" << std::endl;
		t = evaluate_tokens(tokens);
	}
	out << "temp:" << t << std::endl;
	return t;
}

std::vector<std::string> arithmetic_evaluator::tokenize(const std::string& s)
{
	std::ostream& out = diagnostics();
	std::string e;
	// Spaces are dropped before reading and so separate nothing: "1 2 + 3" is read as "12+3" and
	// gives 15.
	for(const char c : s) {
		if(c != ' ') {
			e += c;
		}
	}
	std::vector<std::string> tokens;
	// Counts the characters of the operand being read. Zero means an operand is expected, which
	// decides whether '-' is a sign or an operator.
	std::size_t operand = 0;
	std::size_t j = 0;
	while(j < e.size()) {
		out << "i:" << j << std::endl;
		if(operand == 0) {
			tokens.emplace_back();
		}
		const char c = e[j];
		if(std::isdigit(static_cast<unsigned char>(c)) || c == '.') {
			tokens.back() += c;
			++operand;
		} else if(operand > 0) {
			if(operators.find(c) == std::string::npos) {
				out << "error in arithmetic operator:" << c << ":\n\t" << s << std::endl;
				// Reading stops here but the tokens so far are still computed: "2x+1" gives 2.
				return tokens;
			}
			tokens.emplace_back(1, c);
			operand = 0;
		} else if(c == '-') {
			// A sign becomes part of the number: "5--3" yields "5", "-", "-3" and so 8.
			tokens.back() += c;
			++operand;
		} else if(c == '(') {
			std::size_t close = j + 1;
			for(int open = 1; close < e.size(); ++close) {
				if(e[close] == '(') {
					++open;
				} else if(e[close] == ')' && --open == 0) {
					break;
				}
			}
			if(close >= e.size()) {
				out << "error in parenthetical expression:\n\t" << s << std::endl;
			} else {
				const std::string content = e.substr(j + 1, close - j - 1);
				out << "temp" << content << ":" << j << std::endl;
				// The group is reduced to its value at once: in "(1-3)*2" this token becomes "-2".
				// An empty value leaves an empty token, which evaluate_tokens drops.
				tokens.back() += evaluate(content);
				const std::size_t p = close + 1;
				out << "\t" << tokens.back() << std::endl;
				out << "temp 2:" << p << std::endl;
				if(p >= e.size()) {
					j = p;
					break;
				}
				if(operators.find(e[p]) == std::string::npos) {
					out << "error in arithmetic operator:" << e[p] << ":\n\t" << s << "\n\t" << e.substr(0, p) << "\n\t"
						<< e.substr(p) << std::endl;
					return tokens;
				}
				// The operator after a group is taken here because operand is still 0; the main
				// loop would read the '-' of "(2)-1" as a sign.
				tokens.emplace_back(1, e[p]);
				j = p;
			}
		} else {
			const char d = j < s.size() ? s[j] : ' ';
			out << "error in arithmetic expression:\n\t" << s << ":\n\t" << e.substr(0, j) << "\n\t:" << d << ":\n"
				<< j << ";" << e.size() << std::endl;
			return tokens;
		}
		++j;
	}
	out << "got here 5" << std::endl;
	return tokens;
}

std::string arithmetic_evaluator::evaluate_tokens(std::vector<std::string> tokens)
{
	std::ostream& out = diagnostics();
	out << "got here token" << std::endl;
	auto drop_empty = [&tokens] {
		std::vector<std::string> kept;
		for(std::string& t : tokens) {
			if(!t.empty()) {
				kept.push_back(std::move(t));
			}
		}
		tokens.swap(kept);
	};
	for(const std::string level : {"^", "*/%", "+-"}) {
		// Empty tokens go before each level, so the neighbours of an operator are its real
		// operands. "2+3*4" is "2", "+", "12" by the last level and gives 14.
		drop_empty();
		for(std::size_t i = 0; i < tokens.size(); ++i) {
			// The length test keeps a negative number such as "-3" from being taken for an
			// operator.
			if(tokens[i].size() != 1 || level.find(tokens[i][0]) == std::string::npos) {
				continue;
			}
			const char op = tokens[i][0];
			out << "got here token1" << std::endl;
			out << "atb:" << op << std::endl;
			// An operator with nothing on one side ("3+", "()+3") has no value.
			if(i == 0 || i + 1 >= tokens.size()) {
				out << "missing operand:" << op << std::endl;
				return std::string();
			}
			const double a = std::strtod(tokens[i - 1].c_str(), nullptr);
			const double b = std::strtod(tokens[i + 1].c_str(), nullptr);
			double r = 0;
			switch(op) {
			case '^':
				r = std::pow(a, b);
				break;
			case '*':
				r = a * b;
				break;
			case '/':
				r = a / b;
				break;
			case '%':
				r = std::fmod(a, b);
				break;
			case '+':
				r = a + b;
				break;
			default:
				r = a - b;
				break;
			}
			out << "got here token2:" << r << std::endl;
			tokens[i - 1].clear();
			tokens[i].clear();
			// The result replaces the right operand, where the next operator of this level finds
			// it as its left one. This makes '^' run left to right too: "2^3^2" is 8^2, 64.
			tokens[i + 1] = number_text(r);
			++i;
		}
	}
	drop_empty();
	return tokens.empty() ? std::string() : tokens.front();
}

std::string distance_evaluator::evaluate(const std::string& s)
{
	const nesting level;
	if(level.refused()) {
		return "ERR";
	}
	std::ostream& out = diagnostics();
	out << "got distance:" << s << std::endl;
	// The split comes before any expansion, so a variable holding "3,4" counts as one part, not
	// two. Parts after the fourth are ignored.
	std::vector<std::string> parts = utils::split(s, ',');
	if(parts.size() < 4) {
		out << "error in distance parameters" << std::endl;
		return "ERR";
	}
	int v[4];
	for(std::size_t i = 0; i < 4; ++i) {
		// The qualified call matters: a plain evaluate would dispatch back to this method, which
		// refuses a single coordinate for having fewer than four parts.
		parts[i] = arithmetic_evaluator::evaluate(parts[i]);
		out << "vals[" << i << "]:" << parts[i] << std::endl;
		// Fractions are cut off, "2.9" giving 2, and text without a leading number counts as 0.
		v[i] = bounded_int(parts[i]);
	}
	out << "coords:" << v[0] << "," << v[1] << std::endl;
	out << "coords:" << v[2] << "," << v[3] << std::endl;
	// For "1,1,1,4" the hexes are (0,0) and (0,3), and the distance is 3.
	const map_location a(v[0] - 1, v[1] - 1);
	const map_location b(v[2] - 1, v[3] - 1);
	out << "a " << a.x << "," << a.y << std::endl;
	out << "b " << b.x << "," << b.y << std::endl;
	return std::to_string(hex_distance(a, b));
}

} // namespace tolmer
