/*
 * Turns Python values into bounded hexadecimal text and back, and checks the config that holds
 * such texts. Encoding walks the value recursively into a byte string, which becomes text only
 * once the whole value is accepted; decoding turns the text into bytes first and then rebuilds the
 * value. The writer and the reader must agree on each tag and on the depth limit. In both walks a
 * failure sets a Python error and travels up as false or null, ending the walk.
 */
#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include "ai/python_variables.hpp"

#include "base/config.hpp"
#include "serialization/writer.hpp"

#include <cstdint>
#include <cstring>
#include <sstream>

namespace {

const char hex_digits[] = "0123456789abcdef";

class writer
{
public:
	// Depth counts the value itself: 32 lists inside one another pass if the innermost is empty,
	// but a number in it would stand at depth 33 and is refused. A failure leaves the part already
	// written in bytes.
	bool write(PyObject* value, int depth)
	{
		if(depth > python_variable_max_depth) {
			PyErr_Format(PyExc_ValueError, "a stored variable may be nested at most %d deep",
				python_variable_max_depth);
			return false;
		}
		if(value == Py_None) {
			return put('N');
		}
		// Python's bool is a subclass of int, so this test must precede the integer one, or True
		// would be stored as the integer 1.
		if(PyBool_Check(value)) {
			return put(value == Py_True ? 'T' : 'F');
		}
		if(PyLong_CheckExact(value) || PyLong_Check(value)) {
			int overflow = 0;
			// A value out of range sets overflow without raising, so the error is raised by hand.
			// -1 is also a legal value and means failure only while an error is pending.
			const long long v = PyLong_AsLongLongAndOverflow(value, &overflow);
			if(overflow != 0) {
				PyErr_SetString(PyExc_OverflowError, "a stored integer must fit in 64 bits");
				return false;
			}
			if(v == -1 && PyErr_Occurred()) {
				return false;
			}
			return put('i') && put_u64(static_cast<std::uint64_t>(v));
		}
		if(PyFloat_Check(value)) {
			const double d = PyFloat_AsDouble(value);
			std::uint64_t bits;
			std::memcpy(&bits, &d, sizeof bits);
			return put('f') && put_u64(bits);
		}
		if(PyUnicode_Check(value)) {
			Py_ssize_t size = 0;
			const char* utf8 = PyUnicode_AsUTF8AndSize(value, &size);
			if(utf8 == nullptr) {
				return false;
			}
			return put('s') && put_count(static_cast<std::size_t>(size)) && put_bytes(utf8, size);
		}
		// Subclasses pass these checks too and lose their type: a named tuple comes back as a
		// plain tuple.
		if(PyList_Check(value) || PyTuple_Check(value)) {
			const bool list = PyList_Check(value);
			const Py_ssize_t n = list ? PyList_GET_SIZE(value) : PyTuple_GET_SIZE(value);
			if(!put(list ? 'l' : 't') || !put_count(static_cast<std::size_t>(n))) {
				return false;
			}
			// Writing runs no Python code, so the containers cannot change meanwhile.
			for(Py_ssize_t i = 0; i < n; ++i) {
				PyObject* item = list ? PyList_GET_ITEM(value, i) : PyTuple_GET_ITEM(value, i);
				Py_INCREF(item);
				const bool ok = write(item, depth + 1);
				Py_DECREF(item);
				if(!ok) {
					return false;
				}
			}
			return true;
		}
		if(PyDict_Check(value)) {
			if(!put('d') || !put_count(static_cast<std::size_t>(PyDict_GET_SIZE(value)))) {
				return false;
			}
			Py_ssize_t pos = 0;
			PyObject* key;
			PyObject* item;
			// PyDict_Next lends its references, so both are held during the recursive calls.
			while(PyDict_Next(value, &pos, &key, &item)) {
				Py_INCREF(key);
				Py_INCREF(item);
				const bool ok = write(key, depth + 1) && write(item, depth + 1);
				Py_DECREF(key);
				Py_DECREF(item);
				if(!ok) {
					return false;
				}
			}
			return true;
		}
		PyErr_Format(PyExc_TypeError,
			"a stored variable holds None, booleans, numbers, strings, lists, tuples and dicts, not %.100s",
			Py_TYPE(value)->tp_name);
		return false;
	}

	std::string bytes;

private:
	// Each append asks here first, so bytes never grows past the limit; reaching it exactly is
	// allowed.
	bool room(std::size_t n)
	{
		if(bytes.size() + n > python_variable_max_bytes) {
			PyErr_Format(PyExc_ValueError, "a stored variable may be at most %zu bytes long",
				python_variable_max_bytes);
			return false;
		}
		return true;
	}
	bool put(char c)
	{
		if(!room(1)) {
			return false;
		}
		bytes.push_back(c);
		return true;
	}
	bool put_bytes(const char* p, Py_ssize_t n)
	{
		if(!room(static_cast<std::size_t>(n))) {
			return false;
		}
		bytes.append(p, static_cast<std::size_t>(n));
		return true;
	}
	// Shifting fixes the byte order whatever the machine: 258 goes out as 2, 1 and six zeros.
	bool put_u64(std::uint64_t v)
	{
		char b[8];
		for(int i = 0; i < 8; ++i) {
			b[i] = static_cast<char>((v >> (8 * i)) & 0xff);
		}
		return put_bytes(b, 8);
	}
	bool put_count(std::size_t n)
	{
		// Such a count cannot fit, as each item takes at least one byte; room is sure to fail and
		// sets the error. Smaller counts lose nothing in the four bytes below.
		if(n > python_variable_max_bytes) {
			return room(n);
		}
		char b[4];
		for(int i = 0; i < 4; ++i) {
			b[i] = static_cast<char>((n >> (8 * i)) & 0xff);
		}
		return put_bytes(b, 4);
	}
};

// Reads front to back. pos_ never passes the end of data_, which keeps the subtractions below from
// wrapping. Only a reference is held, so the string must outlive the reader.
class reader
{
public:
	explicit reader(const std::string& bytes) : data_(bytes) {}

	PyObject* read(int depth)
	{
		if(depth > python_variable_max_depth) {
			return damaged("nested too deep");
		}
		char tag;
		if(!get(tag)) {
			return nullptr;
		}
		switch(tag) {
		case 'N':
			Py_RETURN_NONE;
		case 'T':
			Py_RETURN_TRUE;
		case 'F':
			Py_RETURN_FALSE;
		case 'i': {
			std::uint64_t v;
			if(!get_u64(v)) {
				return nullptr;
			}
			return PyLong_FromLongLong(static_cast<long long>(v));
		}
		case 'f': {
			std::uint64_t bits;
			if(!get_u64(bits)) {
				return nullptr;
			}
			double d;
			std::memcpy(&d, &bits, sizeof d);
			return PyFloat_FromDouble(d);
		}
		case 's': {
			std::size_t n;
			if(!get_count(n, 1)) {
				return nullptr;
			}
			PyObject* s = PyUnicode_DecodeUTF8(data_.data() + pos_, static_cast<Py_ssize_t>(n), "strict");
			if(s == nullptr) {
				// damaged keeps a pending error, so the decoder's own has to go first.
				PyErr_Clear();
				return damaged("a string is no UTF-8");
			}
			pos_ += n;
			return s;
		}
		case 'l':
		case 't': {
			std::size_t n;
			if(!get_count(n, 1)) {
				return nullptr;
			}
			PyObject* seq =
				tag == 'l' ? PyList_New(static_cast<Py_ssize_t>(n)) : PyTuple_New(static_cast<Py_ssize_t>(n));
			if(seq == nullptr) {
				return nullptr;
			}
			for(std::size_t i = 0; i < n; ++i) {
				PyObject* item = read(depth + 1);
				if(item == nullptr) {
					// Slots not yet filled are null, which releasing a list or tuple allows.
					// Filled ones own their items, because SET_ITEM takes over the reference.
					Py_DECREF(seq);
					return nullptr;
				}
				if(tag == 'l') {
					PyList_SET_ITEM(seq, static_cast<Py_ssize_t>(i), item);
				} else {
					PyTuple_SET_ITEM(seq, static_cast<Py_ssize_t>(i), item);
				}
			}
			return seq;
		}
		case 'd': {
			std::size_t n;
			if(!get_count(n, 2)) {
				return nullptr;
			}
			PyObject* dict = PyDict_New();
			if(dict == nullptr) {
				return nullptr;
			}
			for(std::size_t i = 0; i < n; ++i) {
				PyObject* key = read(depth + 1);
				PyObject* item = key != nullptr ? read(depth + 1) : nullptr;
				// PyDict_SetItem takes references of its own, so both are released on every path.
				// A repeated key keeps its later item.
				const int rc = item != nullptr ? PyDict_SetItem(dict, key, item) : -1;
				Py_XDECREF(key);
				Py_XDECREF(item);
				if(rc != 0) {
					Py_DECREF(dict);
					// A stored list or dict used as a key raises TypeError here, which is turned
					// into the ValueError for damaged text.
					if(PyErr_ExceptionMatches(PyExc_TypeError)) {
						PyErr_Clear();
						return damaged("a dict key cannot be hashed");
					}
					return nullptr;
				}
			}
			return dict;
		}
		default:
			return damaged("unknown value kind");
		}
	}

	bool at_end() const { return pos_ == data_.size(); }

	// An error already pending wins, so the first cause reaches the caller. The result is null so
	// that read can return the call directly.
	PyObject* damaged(const char* what)
	{
		if(!PyErr_Occurred()) {
			PyErr_Format(PyExc_ValueError, "the stored variable is damaged: %s", what);
		}
		return nullptr;
	}

private:
	bool get(char& c)
	{
		if(pos_ >= data_.size()) {
			damaged("it ends early");
			return false;
		}
		c = data_[pos_++];
		return true;
	}
	bool get_u64(std::uint64_t& v)
	{
		if(data_.size() - pos_ < 8) {
			damaged("it ends early");
			return false;
		}
		v = 0;
		for(int i = 0; i < 8; ++i) {
			v |= static_cast<std::uint64_t>(static_cast<unsigned char>(data_[pos_ + i])) << (8 * i);
		}
		pos_ += 8;
		return true;
	}
	/** A count of items each taking at least @a least bytes, so a lie cannot allocate more than the text holds. */
	bool get_count(std::size_t& n, std::size_t least)
	{
		if(data_.size() - pos_ < 4) {
			damaged("it ends early");
			return false;
		}
		n = 0;
		for(int i = 0; i < 4; ++i) {
			n |= static_cast<std::size_t>(static_cast<unsigned char>(data_[pos_ + i])) << (8 * i);
		}
		pos_ += 4;
		// Dividing avoids the overflow a product could bring. With 5 bytes left and least 2, 5 / 2
		// = 2, so a count of 3 pairs is refused.
		if(n > (data_.size() - pos_) / least) {
			damaged("a length runs past its end");
			return false;
		}
		return true;
	}

	const std::string& data_;
	std::size_t pos_ = 0;
};

// Upper-case digits give -1: 'a' is 10, but 'A' is refused.
int hex_value(char c)
{
	if(c >= '0' && c <= '9') {
		return c - '0';
	}
	if(c >= 'a' && c <= 'f') {
		return c - 'a' + 10;
	}
	return -1;
}

} // namespace

bool python_memory_fits(const config& memory)
{
	// The memory is written out in full just to measure it, so what write_kvl puts around the
	// values counts too.
	std::ostringstream text;
	write_kvl(text, memory);
	return text.tellp() <= static_cast<std::streamoff>(python_memory_max_bytes);
}

// Checks the shape only and decodes nothing, so a text that passes may still fail in
// decode_python_variable. An empty memory passes.
bool python_memory_well_formed(const config& memory)
{
	if(memory.child_count() != 0) {
		return false;
	}
	for(const auto& [name, value] : memory.values()) {
		const std::string& text = value.str();
		if(!valid_python_variable_name(name) || text.empty() || text.size() % 2 != 0) {
			return false;
		}
		for(const char c : text) {
			if(hex_value(c) < 0) {
				return false;
			}
		}
	}
	return true;
}

// The ranges are ASCII and independent of the locale. A leading digit is allowed.
bool valid_python_variable_name(const std::string& name)
{
	if(name.empty() || name.size() > python_variable_max_name) {
		return false;
	}
	for(const char c : name) {
		const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
		if(!ok) {
			return false;
		}
	}
	return true;
}

bool encode_python_variable(PyObject* value, std::string& text)
{
	writer w;
	if(Py_EnterRecursiveCall(" while storing a variable") != 0) {
		return false;
	}
	const bool ok = w.write(value, 1);
	Py_LeaveRecursiveCall();
	if(!ok) {
		return false;
	}
	// The caller's string is touched only from here on, so a failed encoding leaves it as it was.
	text.clear();
	text.reserve(w.bytes.size() * 2);
	for(const char c : w.bytes) {
		// Without the unsigned type a byte above 127 could be negative and index outside
		// hex_digits. The tag "i", 0x69, becomes "69".
		const unsigned char b = static_cast<unsigned char>(c);
		text.push_back(hex_digits[b >> 4]);
		text.push_back(hex_digits[b & 0xf]);
	}
	return true;
}

PyObject* decode_python_variable(const std::string& text)
{
	// Refuses an oversized text before any memory is reserved for it.
	if(text.size() / 2 > python_variable_max_bytes) {
		PyErr_Format(PyExc_ValueError, "the stored variable is damaged: longer than %zu bytes",
			python_variable_max_bytes);
		return nullptr;
	}
	std::string bytes;
	bytes.reserve(text.size() / 2);
	// A last digit without its partner is ignored, as it always has been.
	for(std::size_t i = 0; i + 1 < text.size(); i += 2) {
		const int hi = hex_value(text[i]);
		const int lo = hex_value(text[i + 1]);
		if(hi < 0 || lo < 0) {
			PyErr_SetString(PyExc_ValueError, "the stored variable is damaged: not hexadecimal digits");
			return nullptr;
		}
		bytes.push_back(static_cast<char>(hi * 16 + lo));
	}
	reader r(bytes);
	PyObject* value = r.read(1);
	// One value must use up all bytes: "4e" is None, while "4e4e" leaves a byte over and is
	// refused.
	if(value != nullptr && !r.at_end()) {
		Py_DECREF(value);
		return r.damaged("bytes after the value");
	}
	return value;
}
