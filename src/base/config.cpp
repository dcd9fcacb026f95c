/*
 * Implements a tree node of game data: attributes sorted by key, and children grouped by tag but
 * also listed in the order they were added. The tag lists in children_ own the child nodes, while
 * ordered_ refers to them by map position and index, so edits must change both together.
 * Attributes live in string_map, a sorted array of pointers to entries kept in pooled blocks. A
 * reader may append keys out of order, but must restore the order before anything looks them up.
 * get_diff and apply_diff work as a pair: the records and their numbering rely on the order in
 * which they are applied.
 */
#include "base/config.hpp"

#include <algorithm>
#include <cstring>
#include <exception>
#include <memory>
#include <new>
#include <ostream>
#include <sstream>
#include <stdexcept>
#include <tuple>
#include <unordered_map>

#include "base/log.hpp"
#include "serialization/string_utils.hpp"

namespace {

// One shared empty instance lets get_attribute return a reference even for an absent key.
const translatable_string& empty_value()
{
	static const translatable_string value;
	return value;
}

const config::child_list& empty_list()
{
	static const config::child_list list;
	return list;
}

config::child_list& empty_writable_list()
{
	// Handed out only as a pair of equal positions; nothing is ever stored in it.
	static config::child_list list;
	return list;
}

void log_missing_child(std::string_view tag, std::size_t index)
{
	ERR_LOG(lg::log_domain_config) << "Error: attempting to delete non-existing child: " << tag << "[" << index
								   << "]\n";
}

} // namespace

// Attribute map

namespace {

using attribute = config::string_map::value_type;

/** a < b, bytewise; keys in order mostly differ in their first byte, so look at it before calling memcmp. */
inline bool key_less(const std::string& a, std::string_view b)
{
	if(!a.empty() && !b.empty() && a[0] != b[0]) {
		// char may be signed, so the casts make this shortcut order bytes as string_view does:
		// 0xC3 comes after 'z'. If the two disagreed, the binary search would miss keys.
		return static_cast<unsigned char>(a[0]) < static_cast<unsigned char>(b[0]);
	}
	return std::string_view(a) < b;
}

/** Capacity of a map's first block when nothing better is known: most nodes hold a few attributes. */
constexpr std::size_t first_capacity = 3;

} // namespace

// A block: this header, the slot array (capacity of the map when the block was
// made), then the storage of (that capacity - all earlier blocks' capacity)
// entries. Only the newest block's slots are in use and only its storage has
// room; older blocks are full of entries (or holes) and are freed with the map.
struct config::string_map::block
{
	block* older;
	std::uint32_t entries; ///< storage for this many entries
	std::uint32_t used;    ///< of which this many were handed out
	// Kept because the pool needs the size again when the block is given back.
	std::size_t bytes;     ///< the block's allocation size

	value_type** slot_area() { return reinterpret_cast<value_type**>(this + 1); }
};

config::string_map::block* config::string_map::newest() const
{
	// slots_ points just behind the header of the newest block, so stepping back one header finds
	// it and no second pointer is stored.
	return slots_ == nullptr ? nullptr : reinterpret_cast<block*>(slots_) - 1;
}

// Adds a block and makes its slot array the current one. The capacity asked for must be larger
// than the present one, since the difference is the number of entries the block can store.
void config::string_map::grow(size_type capacity)
{
	if(capacity > UINT32_MAX / 2) {
		throw std::length_error("too many attributes");
	}
	// Existing entries stay where they are and only their pointers are copied, so references to
	// attributes survive growth. Going from 3 to 6 makes 6 slots but storage for just 3 more
	// entries.
	const size_type entries = capacity - capacity_;
	const std::size_t bytes = sizeof(block) + capacity * sizeof(value_type*) + entries * sizeof(value_type);
	block* b = new(node_pool_allocate_bytes(bytes))
		block{newest(), static_cast<std::uint32_t>(entries), 0, bytes};
	value_type** s = b->slot_area();
	if(size_ > 0) {
		std::memcpy(s, slots_, size_ * sizeof(value_type*));
	}
	slots_ = s;
	capacity_ = static_cast<std::uint32_t>(capacity);
}

void config::string_map::reserve(size_type n)
{
	if(n > capacity_) {
		grow(n);
	}
}

// Puts a new entry at a given position. Storage comes from a hole if there is one, else from the
// newest block, after growing when that is full. The entry is built before the slots are touched,
// so a throwing constructor leaves the visible content unchanged.
template<typename Make>
config::string_map::iterator config::string_map::place(size_type at, const Make& make)
{
	void* storage = holes_;
	if(storage != nullptr) {
		// The first bytes of a hole hold the pointer to the next hole. A hole also means there are
		// fewer entries than capacity, so a slot is free without a check.
		holes_ = *static_cast<void**>(storage);
	} else {
		block* b = newest();
		if(b == nullptr || b->used == b->entries || size_ == capacity_) {
			// Doubling keeps the number of blocks small: 3, 6, 12 and so on.
			grow(capacity_ == 0 ? first_capacity : std::size_t(capacity_) * 2);
			b = newest();
		}
		// The newest block's storage follows its slot array.
		storage = reinterpret_cast<value_type*>(slots_ + capacity_) + b->used;
		++b->used;
	}
	value_type* v;
	try {
		v = make(storage);
	} catch(...) {
		*static_cast<void**>(storage) = holes_;
		// The storage was already taken from the holes or counted as used, so it joins the list of
		// holes; otherwise it would be lost until the map is cleared.
		holes_ = storage;
		throw;
	}
	value_type** p = slots_ + at;
	if(at < size_) {
		std::memmove(p + 1, p, (size_ - at) * sizeof(value_type*));
	}
	*p = v;
	++size_;
	return iterator(p);
}

config::string_map::string_map(const string_map& o)
{
	if(o.size_ == 0) {
		return;
	}
	// One block of exactly the source's size. The source is in order, so its entries are appended
	// without comparing keys.
	grow(o.size_);
	try {
		for(const value_type& v : o) {
			append([&v](void* storage) { return new(storage) value_type(v); });
		}
	} catch(...) {
		// The destructor does not run for an object whose constructor throws, so the entries and
		// blocks made so far are freed here.
		clear();
		throw;
	}
}

config::string_map& config::string_map::operator=(const string_map& o)
{
	if(this != &o) {
		// The copy is made first, so if it throws this map keeps its old content.
		string_map copy(o);
		swap(copy);
	}
	return *this;
}

config::string_map& config::string_map::operator=(string_map&& o) noexcept
{
	if(this != &o) {
		string_map tmp(std::move(o));
		swap(tmp);
	}
	return *this;
}

void config::string_map::clear() noexcept
{
	// Entries are destroyed before any block is freed, because the slot array that leads to them
	// lies in the newest block. Holes need no destructor; their entries were destroyed on release.
	for(std::size_t i = 0; i < size_; ++i) {
		slots_[i]->~value_type();
	}
	for(block* b = newest(); b != nullptr;) {
		// Read before the block goes back to the pool, as the link is stored inside it.
		block* older = b->older;
		node_pool_deallocate_bytes(b, b->bytes);
		b = older;
	}
	slots_ = nullptr;
	size_ = 0;
	capacity_ = 0;
	holes_ = nullptr;
}

// A binary search, so it is valid only while the keys are in order, not between append_unordered
// and restore_order.
config::string_map::slot config::string_map::lower_slot(std::string_view key) const
{
	return std::lower_bound(slot(slots_), slot(slots_ + size_), key,
		[](const value_type* v, std::string_view k) { return key_less(v->first, k); });
}

config::string_map::slot config::string_map::find_slot(std::string_view key) const
{
	slot it = lower_slot(key);
	return it != slots_ + size_ && (*it)->first == key ? it : slots_ + size_;
}

template<typename Make>
inline config::string_map::iterator config::string_map::append(const Make& make)
{
	// The readers' case: room at the end of the newest block and no holes.
	block* b = newest();
	if(holes_ == nullptr && b != nullptr && b->used < b->entries && size_ < capacity_) {
		value_type* v = make(reinterpret_cast<value_type*>(slots_ + capacity_) + b->used);
		// Counted only after the entry was built: if make throws, the storage is simply still
		// free.
		++b->used;
		slots_[size_] = v;
		return iterator(slots_ + size_++);
	}
	return place(size_, make);
}

// Readers and copies add keys in order: the end is the place, found with one comparison.
template<typename Make>
std::pair<config::string_map::iterator, bool> config::string_map::emplace_made(std::string_view key, const Make& make)
{
	if(size_ == 0 || key_less(slots_[size_ - 1]->first, key)) {
		return {append(make), true};
	}
	slot it = lower_slot(key);
	// For a key already present, make is not called and the old value stays; false tells the
	// caller so.
	if(it != slots_ + size_ && (*it)->first == key) {
		return {iterator(it), false};
	}
	return {place(static_cast<size_type>(it - slots_), make), true};
}

std::pair<config::string_map::iterator, bool> config::string_map::try_emplace(std::string_view key)
{
	return emplace_made(key, [key](void* storage) {
		return new(storage) value_type(std::piecewise_construct, std::forward_as_tuple(key), std::forward_as_tuple());
	});
}

std::pair<config::string_map::iterator, bool> config::string_map::try_emplace(std::string_view key, std::string_view plain)
{
	return emplace_made(key, [key, plain](void* storage) {
		return new(storage)
			value_type(std::piecewise_construct, std::forward_as_tuple(key), std::forward_as_tuple(plain));
	});
}

std::pair<config::string_map::iterator, bool> config::string_map::insert(const value_type& v)
{
	slot it = lower_slot(v.first);
	if(it != slots_ + size_ && (*it)->first == v.first) {
		return {iterator(it), false};
	}
	return {place(static_cast<size_type>(it - slots_), [&v](void* storage) { return new(storage) value_type(v); }),
		true};
}

// Adds at the end without comparing, so the key may be out of order or repeated. Lookups give no
// reliable result until restore_order has run.
config::string_map::iterator config::string_map::append_unordered(std::string_view key)
{
	return append([key](void* storage) {
		return new(storage) value_type(std::piecewise_construct, std::forward_as_tuple(key), std::forward_as_tuple());
	});
}

config::string_map::iterator config::string_map::append_unordered(std::string_view key, std::string_view plain)
{
	return append([key, plain](void* storage) {
		return new(storage)
			value_type(std::piecewise_construct, std::forward_as_tuple(key), std::forward_as_tuple(plain));
	});
}

// Brings the map back to sorted, unique keys after unordered appends. The first "sorted" entries
// must already be in order without repeats. With keys a, c and sorted 2, appending b and a gives
// the runs a a, b, c; the first or the last a is kept as asked, and the size becomes 3.
void config::string_map::restore_order(size_type sorted, repeated_key keep) noexcept
{
	if(sorted >= size_) {
		return;
	}
	const auto less = [](const value_type* a, const value_type* b) { return key_less(a->first, b->first); };
	value_type** const first = slots_;
	value_type** const last = slots_ + size_;
	// Both keep entries of equal keys in the order they were added.
	std::stable_sort(first + sorted, last, less);
	// Both algorithms also work, more slowly, when they cannot get a temporary buffer, which suits
	// a function that must not throw.
	std::inplace_merge(first, first + sorted, last, less);
	// Compacts in place: out never gets ahead of run, so it overwrites only pointers that were
	// already dealt with.
	value_type** out = first;
	for(value_type** run = first; run != last;) {
		value_type** end = run + 1;
		while(end != last && (*end)->first == (*run)->first) {
			++end;
		}
		value_type** const kept = keep == repeated_key::first_wins ? run : end - 1;
		for(value_type** p = run; p != end; ++p) {
			if(p != kept) {
				release(*p);
			}
		}
		*out++ = *kept;
		run = end;
	}
	size_ = static_cast<std::uint32_t>(out - first);
}

void config::string_map::release(value_type* v) noexcept
{
	// The storage does not return to the pool. Once the entry is destroyed its first bytes link it
	// into the holes, where place finds it for the next insertion.
	v->~value_type();
	*reinterpret_cast<void**>(v) = holes_;
	holes_ = v;
}

config::string_map::iterator config::string_map::erase(const_iterator pos)
{
	value_type** p = slots_ + (pos.base() - slots_);
	value_type* v = *p;
	// Only pointers move, so references to the other attributes stay valid. The slot then holds
	// the next entry, which is what the returned iterator refers to.
	std::memmove(p, p + 1, (slots_ + size_ - p - 1) * sizeof(value_type*));
	--size_;
	release(v);
	return iterator(p);
}

config::string_map::size_type config::string_map::erase(std::string_view key)
{
	slot it = find_slot(key);
	if(it == slots_ + size_) {
		return 0;
	}
	erase(const_iterator(it));
	return 1;
}

bool config::string_map::operator==(const string_map& o) const
{
	if(size_ != o.size_) {
		return false;
	}
	// Both maps are sorted, so equal maps have equal entries at each position and no lookup is
	// needed.
	for(std::size_t i = 0; i < size_; ++i) {
		if(slots_[i]->first != o.slots_[i]->first || slots_[i]->second != o.slots_[i]->second) {
			return false;
		}
	}
	return true;
}

// The pool serves only objects of exactly this size. operator delete makes the same choice from
// the size, so memory goes back to where it came from; change the two together.
void* config::operator new(std::size_t size)
{
	return size == sizeof(config) ? node_pool_allocator<config>().allocate(1) : ::operator new(size);
}

void config::operator delete(void* p, std::size_t size) noexcept
{
	if(size == sizeof(config)) {
		node_pool_allocator<config>().deallocate(static_cast<config*>(p), 1);
	} else {
		::operator delete(p);
	}
}

config::config() = default;

config::config(const std::string& child_tag)
{
	add_child(child_tag);
}

config::config(const config& cfg) : values_(cfg.values_)
{
	// A fresh node: the children, then the attributes (copied whole above), as append does.
	ordered_.reserve(cfg.ordered_.size());
	try {
		// Each tag's list at its final size at once (a tag with no children is not copied).
		for(const auto& entry : cfg.children_) {
			if(!entry.second.empty()) {
				// The source map is walked in key order, so each new tag belongs at the end and
				// the hint saves a search.
				children_.emplace_hint(children_.end(), entry.first, child_list())->second.reserve(entry.second.size());
			}
		}
		for(const child_pos& p : cfg.ordered_) {
			add_child(p.pos->first, *p.pos->second[p.index]);
		}
	} catch(...) {
		// The child lists hold plain pointers, which their own destructors do not follow, so the
		// children copied so far must be deleted here.
		clear();
		throw;
	}
}

// The skipped tags apply to the direct children of this node only; each kept child is copied
// whole, even if the same tags occur deeper inside it.
config::config(const config& cfg, std::initializer_list<std::string_view> skipped) : values_(cfg.values_)
{
	auto kept = [&skipped](
					std::string_view tag) { return std::find(skipped.begin(), skipped.end(), tag) == skipped.end(); };
	ordered_.reserve(cfg.ordered_.size());
	try {
		for(const auto& entry : cfg.children_) {
			if(!entry.second.empty() && kept(entry.first)) {
				children_.emplace_hint(children_.end(), entry.first, child_list())->second.reserve(entry.second.size());
			}
		}
		for(const child_pos& p : cfg.ordered_) {
			if(kept(p.pos->first)) {
				add_child(p.pos->first, *p.pos->second[p.index]);
			}
		}
	} catch(...) {
		clear();
		throw;
	}
}

config::config(config&& cfg) noexcept
	: values_(std::move(cfg.values_))
	, children_(std::move(cfg.children_))
	, ordered_(std::move(cfg.ordered_))
{
	// A moved-from container is only promised to be valid, not empty, so the source is emptied
	// explicitly. Entries left in its ordered_ would refer to children it no longer owns.
	cfg.values_.clear();
	cfg.children_.clear();
	cfg.ordered_.clear();
}

config& config::operator=(const config& cfg)
{
	if(this != &cfg) {
		// A copy then a swap: the copy takes the attributes in one block, and
		// assigning a node's own descendant reads it before it goes.
		config tmp(cfg);
		swap(tmp);
	}
	return *this;
}

config& config::operator=(config&& cfg) noexcept
{
	if(this != &cfg) {
		// The content is moved out before this node's old tree is dropped with tmp, so the source
		// may be a descendant of this node.
		config tmp(std::move(cfg));
		swap(tmp);
	}
	return *this;
}

config::~config()
{
	clear();
}

void config::swap(config& cfg) noexcept
{
	// The entries of ordered_ hold iterators into children_. A swap keeps these valid but they
	// then belong to the other node, so both members must be swapped together.
	values_.swap(cfg.values_);
	children_.swap(cfg.children_);
	ordered_.swap(cfg.ordered_);
}

void config::clear()
{
	// This node owns its children; deleting one clears its own subtree in the same way.
	for(auto& entry : children_) {
		for(config* c : entry.second) {
			delete c;
		}
	}
	children_.clear();
	values_.clear();
	ordered_.clear();
}

bool config::empty() const
{
	return values_.empty() && children_.empty();
}

const translatable_string& config::get_attribute(std::string_view key) const
{
	auto it = values_.find(key);
	return it == values_.end() ? empty_value() : it->second;
}

// Creates an empty attribute when the key is absent, so merely reading through it changes the
// node. The reference stays valid while other attributes are added, as entries do not move.
translatable_string& config::operator[](std::string_view key)
{
	return values_.try_emplace(key).first->second;
}

// A null result means the key was already there, and its value is left alone; a reader can tell a
// repeated key this way.
translatable_string* config::emplace_attribute(std::string_view key)
{
	auto r = values_.try_emplace(key);
	return r.second ? &r.first->second : nullptr;
}

translatable_string* config::emplace_attribute(std::string_view key, std::string_view plain)
{
	auto r = values_.try_emplace(key, plain);
	return r.second ? &r.first->second : nullptr;
}

namespace {

/** Whether a reader's next key goes in out of order: it does not come last in a node holding many. */
bool goes_unordered(const config::string_map& values, std::string_view key, std::size_t& sorted)
{
	if(sorted == config::all_sorted) {
		if(values.size() < config::unordered_from || key_less((values.end() - 1)->first, key)) {
			return false;
		}
		// From here on each key of this node is appended without a search, and "sorted" remembers
		// how many leading entries are still in order. Smaller nodes keep inserting in place,
		// where moving a few pointers costs little.
		sorted = values.size();
	}
	return true;
}

} // namespace

// The flag tells whether the key was new only while the node is kept sorted. In unordered mode it
// is true even for a repeated key, and restore_attribute_order later decides which one stays. The
// caller must make that call before it looks up any attribute.
std::pair<translatable_string*, bool> config::read_attribute(std::string_view key, std::size_t& sorted)
{
	if(goes_unordered(values_, key, sorted)) {
		return {&values_.append_unordered(key)->second, true};
	}
	auto r = values_.try_emplace(key);
	return {&r.first->second, r.second};
}

std::pair<translatable_string*, bool> config::read_attribute(std::string_view key, std::string_view plain,
	std::size_t& sorted)
{
	if(goes_unordered(values_, key, sorted)) {
		return {&values_.append_unordered(key, plain)->second, true};
	}
	auto r = values_.try_emplace(key, plain);
	return {&r.first->second, r.second};
}

void config::restore_attribute_order(std::size_t& sorted, string_map::repeated_key keep) noexcept
{
	// Nothing to do when the order was never lost. Otherwise the marker is reset, so the reader
	// can go on adding keys in the normal way.
	if(sorted != all_sorted) {
		values_.restore_order(sorted, keep);
		sorted = all_sorted;
	}
}

void config::remove_attribute(std::string_view key)
{
	auto it = values_.find(key);
	if(it != values_.end()) {
		values_.erase(it);
	}
}

void config::remove_empty_attributes()
{
	for(auto it = values_.begin(); it != values_.end();) {
		if(it->second.value().empty()) {
			// erase returns the entry that followed the removed one, so the iterator must not be
			// advanced as well.
			it = values_.erase(it);
		} else {
			++it;
		}
	}
	for(auto& entry : children_) {
		for(config* c : entry.second) {
			c->remove_empty_attributes();
		}
	}
}

void config::erase_attribute_recursive(std::string_view key)
{
	remove_attribute(key);
	for(const child_pos& p : ordered_) {
		p.pos->second[p.index]->erase_attribute_recursive(key);
	}
}

void config::reset_translation() const
{
	for(const auto& v : values_) {
		v.second.reset_translation();
	}
	for(const child_pos& p : ordered_) {
		p.pos->second[p.index]->reset_translation();
	}
}

const config::child_list& config::get_children(std::string_view tag) const
{
	auto it = children_.find(tag);
	return it == children_.end() ? empty_list() : it->second;
}

// The pair refers directly into the tag's list, so adding or removing children of this tag during
// the walk can invalidate it.
config::child_itors config::child_range(std::string_view tag)
{
	auto it = children_.find(tag);
	child_list& list = it == children_.end() ? empty_writable_list() : it->second;
	return child_itors(list.begin(), list.end());
}

config::const_child_itors config::child_range(std::string_view tag) const
{
	const child_list& list = get_children(tag);
	return const_child_itors(list.begin(), list.end());
}

config* config::child(std::string_view tag)
{
	auto it = children_.find(tag);
	// A tag whose children were removed one by one keeps its entry with an empty list, hence the
	// second test.
	return it == children_.end() || it->second.empty() ? nullptr : it->second.front();
}

const config* config::child(std::string_view tag) const
{
	auto it = children_.find(tag);
	return it == children_.end() || it->second.empty() ? nullptr : it->second.front();
}

config* config::find_child(std::string_view tag, std::string_view key, const translatable_string& value)
{
	// The search is written once, for const nodes. This node is not const here, so casting the
	// result back is valid.
	return const_cast<config*>(static_cast<const config*>(this)->find_child(tag, key, value));
}

const config* config::find_child(std::string_view tag, std::string_view key, const translatable_string& value) const
{
	auto it = children_.find(tag);
	if(it == children_.end()) {
		return nullptr;
	}
	const std::string& wanted = value.str();
	for(const config* c : it->second) {
		auto v = c->values_.find(key);
		// An attribute marked translatable does not match, whatever its text; the others are
		// compared with the str() text of the wanted value.
		if(v != c->values_.end() && !v->second.translatable() && v->second.value() == wanted) {
			return c;
		}
	}
	return nullptr;
}

config::child_map::iterator config::tag_entry(std::string_view tag)
{
	// Children mostly come in runs of one tag: try the last child's first.
	if(!ordered_.empty() && ordered_.back().pos->first == tag) {
		return ordered_.back().pos;
	}
	// lower_bound gives both the answer and the hint for insertion, and the tag is turned into a
	// std::string only when a new entry is needed.
	auto it = children_.lower_bound(tag);
	if(it == children_.end() || it->first != tag) {
		it = children_.emplace_hint(it, std::string(tag), child_list());
		// The smallest heap block holds three pointers: a tag with a few children costs one allocation.
		it->second.reserve(3);
	}
	return it;
}

config& config::add_child(std::string_view tag)
{
	if(ordered_.empty()) {
		// A node that gets a child mostly gets a few.
		ordered_.reserve(4);
	}
	auto it = tag_entry(tag);
	std::unique_ptr<config> c(new config());
	it->second.push_back(c.get());
	ordered_.emplace_back(it, it->second.size() - 1);
	return *c.release();
}

config& config::add_child(std::string_view tag, const config& cfg)
{
	auto it = tag_entry(tag);
	// The copy is complete before the new child is linked in, so cfg may be this node itself
	// without the copy containing itself.
	std::unique_ptr<config> c(new config(cfg));
	it->second.push_back(c.get());
	ordered_.emplace_back(it, it->second.size() - 1);
	return *c.release();
}

// Inserts a child so that it becomes number "index" among the children of its tag; the number of
// existing ones is allowed and means the end. Other values throw, before any child is added.
config& config::add_child_at(std::string_view tag, const config& cfg, std::size_t index)
{
	auto it = tag_entry(tag);
	child_list& list = it->second;
	if(index > list.size()) {
		throw error("illegal index to add child at");
	}
	std::unique_ptr<config> c(new config(cfg));
	list.insert(list.begin() + index, c.get());
	if(index + 1 == list.size()) {
		// The new child is the last of its tag: its entry goes to the very end.
		ordered_.emplace_back(it, index);
		return *c.release();
	}
	bool inserted = false;
	// The new entry goes just before the child that held this index, and later entries of the tag
	// move up by one. Inserting a at 1 into a0 b0 a1 gives a0 b0 a1 a2, where the last is the old
	// a1.
	for(auto o = ordered_.begin(); o != ordered_.end(); ++o) {
		if(o->pos != it || o->index < index) {
			continue;
		}
		if(!inserted && o->index == index) {
			o = ordered_.insert(o, child_pos(it, index));
			inserted = true;
			// The loop's own step now moves from the new entry to the old one, which is then
			// renumbered.
			continue;
		}
		++o->index;
	}
	if(!inserted) {
		ordered_.emplace_back(it, index);
	}
	return *c.release();
}

// Deletes one child and repairs both lists; the index must be in range. The tag stays in children_
// even when its list becomes empty, so iterators to it, such as those apply_deletions keeps,
// remain usable.
void config::remove_child_at(child_map::iterator it, std::size_t index)
{
	child_list& list = it->second;
	// Entries of one tag carry increasing indices, so the entries to renumber all
	// follow the one removed: walk from the back, which makes trimming cheap.
	for(std::size_t i = ordered_.size(); i-- > 0;) {
		child_pos& p = ordered_[i];
		if(p.pos != it) {
			continue;
		}
		// With a0 b0 a1 a2 and index 1 the walk turns a2 into a1, removes the old a1 and stops,
		// without visiting the front.
		if(p.index > index) {
			--p.index;
		} else if(p.index == index) {
			ordered_.erase(ordered_.begin() + i);
			break;
		} else {
			break;
		}
	}
	config* c = list[index];
	list.erase(list.begin() + index);
	delete c;
}

void config::remove_child(std::string_view tag, std::size_t index)
{
	auto it = children_.find(tag);
	if(it == children_.end() || index >= it->second.size()) {
		log_missing_child(tag, index);
		return;
	}
	remove_child_at(it, index);
}

config::all_children_iterator config::erase(const all_children_iterator& pos)
{
	auto b = pos.base();
	if(b == ordered_.end()) {
		return ordered_end();
	}
	auto it = b->pos;
	std::size_t index = b->index;
	if(index >= it->second.size()) {
		log_missing_child(it->first, index);
		return ordered_end();
	}
	// Indices of one tag increase along ordered_, so each later entry of the tag pointed behind
	// the removed child and moves down by one.
	for(auto o = b + 1; o != ordered_.end(); ++o) {
		if(o->pos == it) {
			--o->index;
		}
	}
	config* c = it->second[index];
	it->second.erase(it->second.begin() + index);
	delete c;
	// Kept as a number because erasing invalidates the iterator; afterwards the same position
	// holds the next child.
	std::size_t at = b - ordered_.begin();
	ordered_.erase(b);
	return all_children_iterator(ordered_.begin() + at);
}

void config::clear_children(std::string_view tag)
{
	auto it = children_.find(tag);
	if(it == children_.end()) {
		return;
	}
	// Must come before the tag leaves children_: the entries are recognised by comparing map
	// iterators, and that erase invalidates this one.
	ordered_.erase(std::remove_if(ordered_.begin(), ordered_.end(), [&](const child_pos& p) { return p.pos == it; }),
		ordered_.end());
	for(config* c : it->second) {
		delete c;
	}
	children_.erase(it);
}

void config::append(const config& cfg)
{
	// Adding children to the list being walked would invalidate the loop, so a node is appended to
	// itself by way of a copy.
	if(&cfg == this) {
		const config copy(cfg);
		append(copy);
		return;
	}
	for(const child_pos& p : cfg.ordered_) {
		add_child(p.pos->first, *p.pos->second[p.index]);
	}
	if(values_.empty()) {
		// Assigning to an emptied node: its attributes in one block, as a copy has them.
		values_.reserve(cfg.values_.size());
	}
	for(const auto& v : cfg.values_) {
		(*this)[v.first] = v.second;
	}
}

// Overwrites this node's attributes with those of cfg and merges children pairwise, the n-th of a
// tag with the n-th of the same tag.
void config::merge_with(const config& cfg)
{
	for(const auto& v : cfg.values_) {
		(*this)[v.first] = v.second;
	}
	// Counts, per tag, the children of cfg already used. With two [a] here and three in cfg, the
	// first two pairs are merged and the third is copied to the end.
	std::map<std::string_view, std::size_t> counters;
	for(const child_pos& p : ordered_) {
		const child_list& other = cfg.get_children(p.pos->first);
		std::size_t& n = counters[p.pos->first];
		if(n < other.size()) {
			p.pos->second[p.index]->merge_with(*other[n]);
			++n;
		}
	}
	for(const auto& entry : cfg.children_) {
		std::size_t& n = counters[entry.first];
		// add_child may create the tag in this node, which does not disturb the
		// counters: they are keyed by the other node's tags.
		while(n < entry.second.size()) {
			add_child(entry.first, *entry.second[n]);
			++n;
		}
	}
}

void config::merge_children(std::string_view tag)
{
	auto it = children_.find(tag);
	if(it == children_.end() || it->second.size() < 2) {
		return;
	}
	// Children are appended in order, so on a shared attribute the last one wins. The merged child
	// is then added anew and ends up last among all children of this node.
	config merged;
	for(const config* c : it->second) {
		merged.append(*c);
	}
	// The caller's tag may be a view of the very map key that clear_children erases, so add_child
	// needs a copy that outlives it.
	std::string key(tag);
	clear_children(key);
	add_child(key).swap(merged);
}

bool config::operator==(const config& cfg) const
{
	if(values_.size() != cfg.values_.size() || ordered_.size() != cfg.ordered_.size()) {
		return false;
	}
	for(auto a = values_.begin(), b = cfg.values_.begin(); a != values_.end(); ++a, ++b) {
		if(a->first != b->first || a->second.translatable() != b->second.translatable()
			|| a->second.value() != b->second.value()) {
			return false;
		}
	}
	// The order across tags counts too: [a][b] differs from [b][a], although each tag has the same
	// children.
	for(auto a = ordered_.begin(), b = cfg.ordered_.begin(); a != ordered_.end(); ++a, ++b) {
		if(a->pos->first != b->pos->first || *a->pos->second[a->index] != *b->pos->second[b->index]) {
			return false;
		}
	}
	return true;
}

// Tests this node against a filter: each attribute of the filter must be met, each child must be
// met by some child of the same tag, and no [not] may match. Attributes and children that the
// filter does not mention are ignored, so an empty filter matches any node.
bool config::matches(const config& filter) const
{
	for(const auto& f : filter.values_) {
		auto v = values_.find(f.first);
		if(v == values_.end()) {
			return false;
		}
		if(v->second.translatable() == f.second.translatable() && v->second.value() == f.second.value()) {
			continue;
		}
		const std::string want = f.second.base_str();
		// Values that differ as text may still agree as booleans. The second argument of
		// parse_bool is the opposite of the wanted answer in both branches, so a value that falls
		// back to it does not match.
		if(want == "yes" || want == "true" || want == "on") {
			if(!utils::parse_bool(v->second.base_str(), false)) {
				return false;
			}
		} else if(want == "no" || want == "false" || want == "off") {
			if(utils::parse_bool(v->second.base_str(), true)) {
				return false;
			}
		} else {
			return false;
		}
	}
	for(const child_pos& p : filter.ordered_) {
		if(p.pos->first == "not") {
			continue;
		}
		const config& fc = *p.pos->second[p.index];
		const child_list& mine = get_children(p.pos->first);
		// One child may satisfy several filter children of the same tag; they are not paired off,
		// and their order does not matter.
		if(std::none_of(mine.begin(), mine.end(), [&](const config* c) { return c->matches(fc); })) {
			return false;
		}
	}
	// A [not] is tested against this node itself, not against a child. As an empty filter matches
	// any node, an empty [not] makes the whole filter fail.
	for(const config* n : filter.get_children("not")) {
		if(matches(*n)) {
			return false;
		}
	}
	return true;
}

// Folds the tree into 128 printable characters by XORing text into a ring buffer. Attributes go in
// by key and children by tag, so the order between different tags does not count, and tag names
// are not mixed in.
std::string config::hash() const
{
	static const char alphabet[] = "+-,.<>0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
	static const unsigned alphabet_size = sizeof(alphabet) - 1;
	static_assert(sizeof(alphabet) - 1 == 68, "the checksum alphabet is compared between machines");
	constexpr std::size_t hash_length = 128;

	unsigned char buf[hash_length];
	std::memset(buf, 'a', hash_length);
	std::size_t i = 0;
	auto mix = [&](char c) {
		buf[i] ^= static_cast<unsigned char>(c);
		if(++i == hash_length) {
			i = 0;
		}
	};
	for(const auto& v : values_) {
		// An attribute with empty text is passed over, so it hashes like an absent one.
		if(v.first.empty() || v.second.str().empty()) {
			continue;
		}
		for(char c : v.first) {
			if(!utils::portable_isspace(c)) {
				mix(c);
			}
		}
		const std::string base = v.second.base_str();
		for(char c : base) {
			if(!utils::portable_isspace(c)) {
				mix(c);
			}
		}
	}
	for(const auto& entry : children_) {
		for(const config* c : entry.second) {
			const std::string h = c->hash();
			for(char b : h) {
				mix(b);
			}
		}
	}
	std::string result(hash_length, ' ');
	for(std::size_t n = 0; n < hash_length; ++n) {
		// Each byte is reduced to a character of the alphabet. A byte that was not touched is 'a',
		// 97, and 97 % 68 is 29, which is 'n'; so an empty node hashes to 128 times 'n'.
		result[n] = alphabet[buf[n] % alphabet_size];
	}
	return result;
}

config config::get_diff(const config& cfg) const
{
	config res;
	get_diff(cfg, res);
	return res;
}

// Records how to turn cfg into this node: applying the result to cfg gives this node's content.
// Equal nodes add nothing to diff.
void config::get_diff(const config& cfg, config& diff) const
{
	config* inserts = nullptr;
	for(const auto& v : values_) {
		auto o = cfg.values_.find(v.first);
		const bool differs = o == cfg.values_.end() || o->second.translatable() != v.second.translatable()
			|| o->second.value() != v.second.value();
		// A plain empty value counts as absent: it is not inserted here, and the next loop deletes
		// the key if cfg has it.
		const bool empty_plain = !v.second.translatable() && v.second.value().empty();
		if(differs && !empty_plain) {
			if(inserts == nullptr) {
				inserts = &diff.add_child("insert");
			}
			(*inserts)[v.first] = v.second;
		}
	}
	config* deletes = nullptr;
	for(const auto& o : cfg.values_) {
		auto v = values_.find(o.first);
		if(v == values_.end() || (!v->second.translatable() && v->second.value().empty())) {
			if(deletes == nullptr) {
				deletes = &diff.add_child("delete");
			}
			(*deletes)[o.first] = translatable_string("x");
		}
	}

	// Tags of this node first, then those that only cfg has, so tags which vanished altogether get
	// their deletions too.
	std::vector<const std::string*> tags;
	for(const auto& entry : children_) {
		tags.push_back(&entry.first);
	}
	for(const auto& entry : cfg.children_) {
		if(children_.find(entry.first) == children_.end()) {
			tags.push_back(&entry.first);
		}
	}
	for(const std::string* tag : tags) {
		const child_list& a = get_children(*tag);
		const child_list& b = cfg.get_children(*tag);
		std::size_t ia = 0, ib = 0, d = 0;
		for(;;) {
			while(ia < a.size() && ib < b.size() && *a[ia] == *b[ib]) {
				++ia;
				++ib;
			}
			if(ia == a.size() && ib == b.size()) {
				break;
			}
			// The side with more children left decides the record. Matched pairs shrink both sides
			// equally and a record shrinks the longer one, so a tag gets insertions or deletions,
			// not both. With X Z here and X Y Z in cfg, X matches, Y is deleted at index 1, and Z
			// matches again.
			const std::size_t ra = a.size() - ia, rb = b.size() - ib;
			if(ra < rb) {
				config& rec = diff.add_child("delete_child");
				// Deletions are numbered as if carried out one after the other, so those already
				// recorded are subtracted: dropping the original children 1 and 2 gives the
				// indices 1 and 1.
				rec["index"] = translatable_string(std::to_string(ib - d));
				rec.add_child(*tag);
				++d;
				++ib;
			} else if(rb < ra) {
				config& rec = diff.add_child("insert_child");
				rec["index"] = translatable_string(std::to_string(ia));
				rec.add_child(*tag, *a[ia]);
				++ia;
			} else {
				config& rec = diff.add_child("change_child");
				// Changes are applied before anything is inserted or deleted, so they use the
				// position in cfg as it stands.
				rec["index"] = translatable_string(std::to_string(ib));
				a[ia]->get_diff(*b[ib], rec.add_child(*tag));
				++ia;
				++ib;
			}
		}
	}
}

namespace {

// Diffs come from network peers: every record is checked before the tree is
// touched, and every fault is a config::error.

[[noreturn]] void bad_diff_index(const std::string& text, std::string_view record)
{
	// The text is the peer's: quote a bounded piece of it.
	constexpr std::size_t shown = 32;
	std::string quoted = text.substr(0, shown);
	if(text.size() > shown) {
		quoted += "...";
	}
	throw config::error("error in diff: invalid index '" + quoted + "' in [" + std::string(record) + "]");
}

/** The "index" of a record: decimal digits only, at most a count a node can hold. */
std::size_t diff_index(const config& rec, std::string_view record)
{
	const std::string& text = rec["index"].str();
	constexpr std::size_t max_digits = 18; // below 10^18: no overflow, and more than any list holds
	if(text.empty() || text.size() > max_digits) {
		bad_diff_index(text, record);
	}
	std::size_t index = 0;
	for(char c : text) {
		if(c < '0' || c > '9') {
			bad_diff_index(text, record);
		}
		index = index * 10 + static_cast<std::size_t>(c - '0');
	}
	return index;
}

/**
 * Throws what applying @a diff to @a target would throw, without changing
 * anything. Records that address one child twice can still fail while applying,
 * which leaves a valid tree.
 */
void check_diff(const config& target, const config& diff)
{
	for(const config* rec : diff.get_children("change_child")) {
		const std::size_t index = diff_index(*rec, "change_child");
		for(const auto& c : rec->all_children()) {
			if(c.key.empty()) {
				continue;
			}
			const config::child_list& list = target.get_children(c.key);
			if(index >= list.size()) {
				throw config::error("error in diff: could not find element '" + c.key + "'");
			}
			// The record's child is itself a diff for the addressed child, so the check goes down
			// the tree as applying it does.
			check_diff(*list[index], c.cfg);
		}
	}
	// Insertions address final positions, one after the other.
	std::map<std::string_view, std::size_t> counts;
	for(const config* rec : diff.get_children("insert_child")) {
		const std::size_t index = diff_index(*rec, "insert_child");
		for(const auto& c : rec->all_children()) {
			// Starts from the number of children the target has and grows with each record: a tag
			// with 2 children accepts an insertion at 0 to 2, and the next one at 0 to 3.
			auto n = counts.try_emplace(c.key, target.get_children(c.key).size()).first;
			if(index > n->second) {
				throw config::error("illegal index to add child at");
			}
			++n->second;
		}
	}
	// A deletion of a missing child is only logged.
	for(const config* rec : diff.get_children("delete_child")) {
		diff_index(*rec, "delete_child");
	}
}

} // namespace

void config::apply_diff(const config& diff)
{
	// Checked as a whole first, so a malformed index or a missing child deep in the tree is
	// reported before attributes or children change.
	check_diff(*this, diff);
	if(const config* ins = diff.child("insert")) {
		for(const auto& v : ins->values_) {
			(*this)[v.first] = v.second;
		}
	}
	if(const config* del = diff.child("delete")) {
		for(const auto& v : del->values_) {
			remove_attribute(v.first);
		}
	}
	// Must come before insertions and deletions, because these records number the children as they
	// were before either.
	for(const config* rec : diff.get_children("change_child")) {
		const std::size_t index = diff_index(*rec, "change_child");
		for(const child_pos& p : rec->ordered_) {
			const std::string& tag = p.pos->first;
			if(tag.empty()) {
				continue;
			}
			auto it = children_.find(tag);
			if(it == children_.end() || index >= it->second.size()) {
				throw error("error in diff: could not find element '" + tag + "'");
			}
			it->second[index]->apply_diff(*p.pos->second[p.index]);
		}
	}
	apply_insertions(diff.get_children("insert_child"));
	apply_deletions(diff.get_children("delete_child"));
}

// Recounts the index of each ordered entry from the front, per tag. The result is right only if
// each tag's list holds its children in the same relative order as ordered_, which both bulk
// passes below preserve.
void config::renumber_ordered()
{
	std::unordered_map<const child_list*, std::size_t> next;
	for(child_pos& p : ordered_) {
		p.index = next[&p.pos->second]++;
	}
}

// Insertions and deletions are done in one pass over the children when each
// tag's records address increasing positions, which is how get_diff numbers
// them; a diff of many records against a large node then costs linear time
// instead of one walk of the ordered list per record. Other sequences are
// applied one record at a time, with the same result.
void config::apply_insertions(const child_list& records)
{
	struct insertion
	{
		std::string_view tag;
		const config* cfg;
		std::size_t index;
	};
	std::vector<insertion> items;
	for(const config* rec : records) {
		const std::size_t index = diff_index(*rec, "insert_child");
		for(const child_pos& p : rec->ordered_) {
			items.push_back({p.pos->first, p.pos->second[p.index], index});
		}
	}
	if(items.size() < 2) {
		for(const insertion& ins : items) {
			add_child_at(ins.tag, *ins.cfg, ins.index);
		}
		return;
	}

	// Check the order, and find the first record that would fail.
	std::map<std::string_view, std::pair<std::size_t, std::size_t>> seen; // tag -> (count so far, last index)
	std::size_t usable = items.size();
	bool monotonic = true;
	for(std::size_t n = 0; n < items.size(); ++n) {
		const insertion& ins = items[n];
		auto s = seen.find(ins.tag);
		if(s == seen.end()) {
			s = seen.emplace(ins.tag, std::make_pair(std::size_t(0), std::size_t(0))).first;
		} else if(ins.index <= s->second.second) {
			monotonic = false;
			break;
		}
		// Nothing is inserted during this check, so the size at that moment is the present one
		// plus the records already counted for the tag.
		const std::size_t present = get_children(ins.tag).size() + s->second.first;
		if(ins.index > present) {
			// The records before the failing one are still applied and the error is thrown at the
			// end, as if they had been applied one by one.
			usable = n;
			break;
		}
		++s->second.first;
		s->second.second = ins.index;
	}
	if(!monotonic) {
		for(const insertion& ins : items) {
			add_child_at(ins.tag, *ins.cfg, ins.index);
		}
		return;
	}

	// Anchor each insertion before the original child it lands in front of, or at the end.
	std::map<std::pair<const child_list*, std::size_t>, std::vector<config*>> before;
	std::vector<std::pair<child_map::iterator, config*>> at_end;
	std::map<std::string_view, std::size_t> count;
	std::map<const child_list*, std::vector<std::pair<std::size_t, config*>>> placed;
	try {
		for(std::size_t n = 0; n < usable; ++n) {
			const insertion& ins = items[n];
			auto it = tag_entry(ins.tag);
			std::size_t& done = count[ins.tag];
			std::unique_ptr<config> c(new config(*ins.cfg));
			const std::size_t original = it->second.size();
			// Earlier insertions of the tag shifted the original children by "done". Inserting x
			// at 1 and y at 3 into A B C puts x before original child 1 and y before original
			// child 3 - 1 = 2, giving A x B y C.
			if(ins.index < original + done) {
				before[{&it->second, ins.index - done}].push_back(c.get());
			} else {
				at_end.emplace_back(it, c.get());
			}
			placed[&it->second].emplace_back(ins.index, c.release());
			++done;
		}
	} catch(...) {
		// The copies made so far are in no child list yet, so no node would delete them.
		for(auto& entry : placed) {
			for(auto& p : entry.second) {
				delete p.second;
			}
		}
		throw;
	}

	ordered_list result;
	result.reserve(ordered_.size() + usable);
	for(const child_pos& p : ordered_) {
		auto b = before.find({&p.pos->second, p.index});
		if(b != before.end()) {
			for(std::size_t k = 0; k < b->second.size(); ++k) {
				// The 0 is a placeholder; renumber_ordered sets the real index once the tag lists
				// have been merged.
				result.emplace_back(p.pos, 0);
			}
		}
		result.push_back(p);
	}
	// A child that becomes the last of its tag goes behind all other children, the same place
	// add_child_at gives it.
	for(const auto& e : at_end) {
		result.emplace_back(e.first, 0);
	}
	for(auto& entry : placed) {
		child_list& list = *const_cast<child_list*>(entry.first);
		child_list merged;
		merged.reserve(list.size() + entry.second.size());
		std::size_t from = 0;
		for(const auto& p : entry.second) {
			// The indices are final positions in increasing order, so original children fill each
			// gap until the next new child is due.
			while(merged.size() < p.first) {
				merged.push_back(list[from++]);
			}
			merged.push_back(p.second);
		}
		while(from < list.size()) {
			merged.push_back(list[from++]);
		}
		list.swap(merged);
	}
	ordered_.swap(result);
	renumber_ordered();

	// Thrown only now, with both lists complete and numbered, so the node stays consistent.
	if(usable < items.size()) {
		throw error("illegal index to add child at");
	}
}

void config::apply_deletions(const child_list& records)
{
	struct deletion
	{
		child_map::iterator tag;
		std::size_t index;
	};
	std::vector<deletion> items;
	bool monotonic = true;
	std::map<const child_list*, std::size_t> last;
	for(const config* rec : records) {
		const std::size_t index = diff_index(*rec, "delete_child");
		for(const child_pos& p : rec->ordered_) {
			auto it = children_.find(p.pos->first);
			if(it == children_.end()) {
				log_missing_child(p.pos->first, index);
				continue;
			}
			auto l = last.find(&it->second);
			// Equal indices are in order here, unlike for insertions: deleting at 1 twice removes
			// two neighbours.
			if(l != last.end() && index < l->second) {
				monotonic = false;
			}
			last[&it->second] = index;
			items.push_back({it, index});
		}
	}
	if(!monotonic || items.size() < 2) {
		for(const deletion& d : items) {
			// Tested just before each removal, because the earlier ones have shortened the list.
			if(d.index >= d.tag->second.size()) {
				log_missing_child(d.tag->first, d.index);
			} else {
				remove_child_at(d.tag, d.index);
			}
		}
		return;
	}

	// With non-decreasing indices the r-th removal of a tag hits original index + r.
	std::map<const child_list*, std::vector<bool>> doomed;
	std::map<const child_list*, std::size_t> removed;
	for(const deletion& d : items) {
		child_list& list = d.tag->second;
		std::size_t& r = removed[&list];
		// list.size() - r is what a step by step run would have left at this point; an index
		// beyond it is logged and does not count as a removal.
		if(d.index >= list.size() - r) {
			log_missing_child(d.tag->first, d.index);
			continue;
		}
		std::vector<bool>& marks = doomed[&list];
		marks.resize(list.size(), false);
		// Deleting at 1 and 1 from A B C D marks the originals 1 and 1 + 1 = 2, so A and D remain.
		marks[d.index + r] = true;
		++r;
	}
	// Filtered while the old indices still agree with the marks; the lists are compacted only
	// afterwards, and then the entries are renumbered.
	ordered_.erase(std::remove_if(ordered_.begin(), ordered_.end(),
					   [&](const child_pos& p) {
						   auto m = doomed.find(&p.pos->second);
						   return m != doomed.end() && m->second[p.index];
					   }),
		ordered_.end());
	for(auto& entry : doomed) {
		child_list& list = *const_cast<child_list*>(entry.first);
		std::size_t out = 0;
		for(std::size_t n = 0; n < list.size(); ++n) {
			if(entry.second[n]) {
				delete list[n];
			} else {
				list[out++] = list[n];
			}
		}
		list.resize(out);
	}
	renumber_ordered();
}

std::string config::debug() const
{
	std::ostringstream out;
	out << *this;
	return out.str();
}

namespace {
// How many calls of operator<< are active. The operator has no parameter for the nesting level, so
// nested calls for children read it here to indent one tab further.
int dump_depth = 0;
}

std::ostream& operator<<(std::ostream& out, const config& cfg)
{
	++dump_depth;
	// The counter was just raised, so the outermost node has depth 1 and gets no tabs.
	const std::string tabs(dump_depth - 1, '\t');
	for(const auto& v : cfg.values()) {
		out << tabs << v.first << " = " << v.second.str() << "\n";
	}
	for(const auto& c : cfg.all_children()) {
		out << tabs << "[" << c.key << "]\n";
		out << c.cfg;
		out << tabs << "[/" << c.key << "]\n";
	}
	--dump_depth;
	return out;
}
