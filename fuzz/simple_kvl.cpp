// Feeds the server's in-place KVL document with hostile bytes, as text and as
// a gzip image: the parser must fail cleanly, edits and rewrites must keep the
// text and the tree consistent, and no document may outlive the input.
#include "server/simple_kvl.hpp"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

namespace {

void check(bool ok, const char* what)
{
	if(!ok) {
		std::fprintf(stderr, "simple_kvl fuzz: %s\n", what);
		std::abort();
	}
}

// Touches the tree the way the server does, driven by the input's first byte.
void exercise(simple_kvl::document& doc, uint8_t selector)
{
	simple_kvl::node& root = doc.root();
	const std::string before = doc.output();
	check(before == doc.output(), "an untouched document writes back its text");

	const simple_kvl::string_span& first = root.first_child();
	const std::string first_name = first.to_string();
	switch(selector % 6) {
	case 0:
		root.set_attr("zz_fuzz", "1");
		break;
	case 1:
		if(simple_kvl::node* c = root.child(first_name.c_str())) {
			c->set_attr_dup("x", "y");
			c->add_child("new").set_attr_int("n", selector);
		}
		break;
	case 2:
		root.remove_child(first_name.c_str(), 0);
		break;
	case 3: {
		simple_kvl::document copy;
		root.copy_into(copy.root());
		copy.root().apply_diff(root);
		copy.output();
		break;
	}
	case 4: {
		// The server applies differences that arrive in a document of their own.
		simple_kvl::document diff(before.c_str());
		const simple_kvl::node* d = diff.root().child(first_name.c_str());
		root.apply_diff(d != nullptr ? *d : diff.root());
		break;
	}
	default:
		doc.compress();
		doc.root();
		break;
	}

	// The rewritten text must parse again to the same text.
	const std::string after = doc.output();
	simple_kvl::document again(after.c_str());
	check(after == again.output(), "a rewritten document parses back to itself");
	simple_kvl::string_span image = doc.output_compressed();
	simple_kvl::document unpacked(image);
	check(after == unpacked.output(), "the gzip image holds the text");
	std::unique_ptr<simple_kvl::document> clone = doc.clone();
	check(after == clone->output(), "a clone has the same text");
}

bool no_live_documents()
{
	return simple_kvl::document::stats().compare(0, 17, "KVL documents: 0\n") == 0;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
	// Nothing should reach standard error from here; should anything, it must not drown the fuzzer's own output.
	static std::ofstream null_stream;
	std::cerr.rdbuf(null_stream.rdbuf());
	return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	if(size == 0) {
		return 0;
	}
	const uint8_t selector = data[0];
	{
		// Bounded as the server bounds a received message.
		simple_kvl::text_size_limit limit(1 << 20);
		try {
			if(selector & 0x80) {
				simple_kvl::document doc(
				    simple_kvl::string_span(reinterpret_cast<const char*>(data + 1), static_cast<int32_t>(size - 1)));
				exercise(doc, selector);
			} else {
				std::vector<char> text(data + 1, data + size);
				text.push_back('\0');
				simple_kvl::document doc(text.data(), simple_kvl::borrow_buffer);
				exercise(doc, selector);
			}
		} catch(const simple_kvl::error&) {
		}
	}
	check(no_live_documents(), "every document is gone");
	return 0;
}
