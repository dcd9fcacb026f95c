#pragma once

// Animations belong to the display layer, which the engine does not link. Unit
// types and attacks keep their animations as copyable handles; the display
// layer builds them through a hook it installs. Without one (the server, the
// tests, a headless game) the lists stay empty.

#include <memory>
#include <vector>

class config;

/** What the engine needs of an animation: that it can be copied and destroyed. */
class animation_body
{
public:
	virtual ~animation_body() = default;
	virtual std::unique_ptr<animation_body> clone() const = 0;
};

/** One animation; copying the handle copies the animation. */
class animation_handle
{
public:
	explicit animation_handle(std::unique_ptr<animation_body> body) : body_(std::move(body)) {}
	animation_handle(const animation_handle& o) : body_(o.body_ ? o.body_->clone() : nullptr) {}
	animation_handle(animation_handle&&) noexcept = default;
	animation_handle& operator=(const animation_handle& o)
	{
		if(this != &o) {
			body_ = o.body_ ? o.body_->clone() : nullptr;
		}
		return *this;
	}
	animation_handle& operator=(animation_handle&&) noexcept = default;

	animation_body* get() const { return body_.get(); }

private:
	std::unique_ptr<animation_body> body_;
};

typedef std::vector<animation_handle> animation_list;

/** Fills a list with the animations of a unit type's or unit's node, defaults included. */
using initialize_anims_hook = void (*)(animation_list& animations, const config& cfg);

/** The installed hook's work, or nothing without one. */
void initialize_anims(animation_list& animations, const config& cfg);

/** Adds to a list the animations that a node ([animation] and the older tags) defines. */
using add_anims_hook = void (*)(animation_list& animations, const config& cfg);

/** The installed hook's work, or nothing without one. */
void add_anims(animation_list& animations, const config& cfg);

/** Installs the hook for its lifetime; the destructor restores the previous one. */
class add_anims_hook_scope
{
public:
	explicit add_anims_hook_scope(add_anims_hook hook);
	~add_anims_hook_scope();
	add_anims_hook_scope(const add_anims_hook_scope&) = delete;
	add_anims_hook_scope& operator=(const add_anims_hook_scope&) = delete;

private:
	add_anims_hook previous_;
};

/** Installs the hook for its lifetime; the destructor restores the previous one. */
class animation_hooks_scope
{
public:
	explicit animation_hooks_scope(initialize_anims_hook hook);
	~animation_hooks_scope();
	animation_hooks_scope(const animation_hooks_scope&) = delete;
	animation_hooks_scope& operator=(const animation_hooks_scope&) = delete;

private:
	initialize_anims_hook previous_;
};
