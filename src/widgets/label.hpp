#pragma once

// A piece of marked-up text in one size and colour, always as big as its text.

#include "widgets/widget.hpp"

#include <string>

namespace gui {

class label : public widget
{
public:
	label(CVideo& screen, const std::string& text, int size, const SDL_Color& colour, bool join_now = true);

	void set_text(const std::string& text);
	const std::string& caption() const { return caption_; }
	void set_text_size(int size);
	int text_size() const { return text_size_; }
	void set_colour(const SDL_Color& colour);
	/** The stored colour while enabled, the disabled colour otherwise. */
	SDL_Color colour() const;

protected:
	void draw_contents() override;

private:
	void fit();

	std::string caption_;
	int text_size_;
	SDL_Color colour_;
};

} // namespace gui
