/*
 * Sizes and paints the border, background, title and button row around a content rectangle, and
 * keeps the flag that tells whether a dialog is running. layout() has to come before draw(), since
 * it turns the wanted content rectangle into the stored rectangles that the drawing methods read.
 * draw() then paints background, border and title in that order and gives the buttons their
 * places. dialog_manager does not touch the frame; it shares only the flag, which in_dialog()
 * reports.
 */
#include "widgets/dialog_frame.hpp"

#include "base/log.hpp"
#include "media/font.hpp"
#include "media/image.hpp"
#include "media/key.hpp"
#include "media/marked-up_text.hpp"
#include "media/video.hpp"
#include "widgets/button.hpp"

#include <algorithm>

#define ERR_DP ERR_LOG(lg::log_domain_display)

namespace gui {

namespace {
bool in_dialog_flag = false;

/**
 * A panel's picture, in "dialogs/"; a panel named "../<folder>/<name>" (the
 * preview style's) is named from the image folders' root, since the picture
 * lookup refuses names that step out of a folder.
 */
surface load(const std::string& panel, const char* suffix)
{
	// The prefix is cut off and no folder is put in its place, so "../misc/selection" with
	// "-background.png" is looked up as "misc/selection-background.png".
	if(panel.compare(0, 3, "../") == 0) {
		return image::get_image(panel.substr(3) + suffix);
	}
	return image::get_image("dialogs/" + panel + suffix);
}
} // namespace

const dialog_frame::style dialog_frame::default_style("opaque", 0);
const dialog_frame::style dialog_frame::message_style("translucent65", 3);
const dialog_frame::style dialog_frame::preview_style("../misc/selection", 0);
const dialog_frame::style dialog_frame::titlescreen_style("translucent54", 0);

dialog_frame::dimension_measurements::dimension_measurements()
	: interior{0, 0, 0, 0}, exterior{0, 0, 0, 0}, title{0, 0, 0, 0}, button_row{0, 0, 0, 0}
{
}

// The style is kept by reference and the buttons by pointer, so they must outlive the frame. The
// button list is read afresh by layout(), bottom_padding() and draw().
dialog_frame::dialog_frame(CVideo& video, const std::string& title, const style& dialog_style, bool auto_restore,
	std::vector<button*>* buttons, button* help_button)
	: title_(title)
	, video_(video)
	, dialog_style_(dialog_style)
	, buttons_(buttons)
	, help_button_(help_button)
	, auto_restore_(auto_restore)
{
	const std::string& p = dialog_style_.panel;
	top_ = load(p, "-border-top.png");
	bottom_ = load(p, "-border-bottom.png");
	left_ = load(p, "-border-left.png");
	right_ = load(p, "-border-right.png");
	top_left_ = load(p, "-border-topleft.png");
	bottom_left_ = load(p, "-border-botleft.png");
	top_right_ = load(p, "-border-topright.png");
	bottom_right_ = load(p, "-border-botright.png");
	background_ = load(p, "-background.png");
	// One missing edge picture turns the whole border off, and this flag guards the uses of the
	// four edge surfaces. Corners are not counted here because draw_border() checks them itself.
	have_border_ = !top_.null() && !bottom_.null() && !left_.null() && !right_.null();
}

dialog_frame::~dialog_frame() = default;

// Reckons with the font's greatest height instead of the measured title, so it can be asked before
// layout().
int dialog_frame::top_padding() const
{
	int padding = have_border_ ? top_->h : 0;
	if(!title_.empty()) {
		padding += font::get_max_height(title_font_size) + 10;
	}
	return padding;
}

int dialog_frame::bottom_padding() const
{
	int padding = 0;
	if(buttons_ != nullptr && !buttons_->empty()) {
		int tallest = 0;
		for(const button* b : *buttons_) {
			tallest = std::max(tallest, static_cast<int>(b->height()));
		}
		// Matches the 10 pixels layout() adds to the tallest button: 30-pixel buttons over a
		// 12-pixel bottom border give 52.
		padding += tallest + 10;
	}
	if(have_border_) {
		padding += bottom_->h;
	}
	return padding;
}

dialog_frame::dimension_measurements dialog_frame::layout_rect(const SDL_Rect& rect)
{
	return layout(rect.x, rect.y, rect.w, rect.h);
}

// The title is added above y and the button row below y + h, while a title or row wider than w
// stretches the frame to the right only. The result is then cut to the screen area inside the
// borders.
dialog_frame::dimension_measurements dialog_frame::layout(int x, int y, int w, int h)
{
	dim_ = dimension_measurements();
	const SDL_Rect screen = video_.screen_area();
	if(!title_.empty()) {
		const SDL_Rect size = font::draw_text(nullptr, screen, title_font_size, font::colour_title_text, title_, 0, 0,
			false, TTF_STYLE_BOLD);
		dim_.title.w = static_cast<Uint16>(size.w + 10);
		dim_.title.h = static_cast<Uint16>(size.h);
	}

	int row_x = 0, row_w = 0, row_h = 0;
	if(buttons_ != nullptr) {
		for(const button* b : *buttons_) {
			row_w += static_cast<int>(b->width()) + 10;
			row_h = std::max(row_h, static_cast<int>(b->height()) + 10);
		}
		// An offset from the right edge, as w may still grow. Two 80-pixel buttons give -180, so
		// with x 100 and w 400 they start at 320 and 410, and the last ends at 490, 10 short of
		// the edge.
		row_x = -row_w;
		row_w += 10;
		dim_.button_row.y = static_cast<Sint16>(y + h);
	}
	int row_width = row_w;
	if(help_button_ != nullptr) {
		row_width += static_cast<int>(help_button_->width()) + 20;
		dim_.button_row.y = static_cast<Sint16>(y + h);
	}

	w = std::max({w, row_width, static_cast<int>(dim_.title.w)});
	int top = y - dim_.title.h;
	int total = h + dim_.title.h + row_h;
	row_x += x + w;
	dim_.button_row.x = static_cast<Sint16>(row_x);
	dim_.button_row.w = static_cast<Uint16>(row_w);
	dim_.button_row.h = static_cast<Uint16>(row_h);

	// The right and bottom borders are taken to be as wide as the left and top ones.
	int ux = screen.x, uy = screen.y, uw = screen.w, uh = screen.h;
	if(have_border_) {
		ux += left_->w;
		uy += top_->h;
		uw -= left_->w;
		uh -= top_->h;
	}
	// The overhang is cut off and not shifted: with a 10-pixel border, x 5 and w 900 become x 10
	// and w 895, which leaves the right edge where it was.
	if(x < ux) {
		w -= ux - x;
		x = ux;
	}
	if(top < uy) {
		total -= uy - top;
		top = uy;
	}
	// uw and uh are the furthest right and bottom edges, not sizes. On an 800-pixel screen with a
	// 10-pixel border uw is 790, so x 10 and w 895 give 780. The clamp to 0 keeps a negative size
	// out of the Uint16 casts below.
	w = x > uw ? 0 : std::max(0, std::min(w, uw - x));
	const int interior_h = top > uh ? 0 : std::max(0, std::min(total, uh - top));

	dim_.interior = {static_cast<Sint16>(x), static_cast<Sint16>(top), static_cast<Uint16>(w),
		static_cast<Uint16>(interior_h)};
	dim_.exterior = dim_.interior;
	if(have_border_) {
		dim_.exterior = {static_cast<Sint16>(x - left_->w), static_cast<Sint16>(top - top_->h),
			static_cast<Uint16>(w + left_->w + right_->w), static_cast<Uint16>(interior_h + top_->h + bottom_->h)};
	}
	dim_.title.x = static_cast<Sint16>(x + 10);
	dim_.title.y = static_cast<Sint16>(top + 5);
	return dim_;
}

void dialog_frame::draw_background()
{
	if(auto_restore_) {
		// The old restorer must go first. Otherwise the new one would save a screen that still
		// shows the previous frame.
		restorer_.reset();
		restorer_ = std::make_unique<surface_restorer>(&video_, dim_.exterior);
	}
	if(dialog_style_.blur_radius > 0) {
		SDL_Rect r = dim_.exterior;
		surface under = get_surface_portion(video_.get_surface(), r);
		if(!under.null()) {
			surface blurred = blur_surface(under, dialog_style_.blur_radius);
			video_.blit_surface(r.x, r.y, blurred);
		}
	}
	if(background_.null()) {
		ERR_DP << "could not find dialog background '" << dialog_style_.panel << "'\n";
		return;
	}
	const SDL_Rect& in = dim_.interior;
	for(int i = 0; i < in.w; i += background_->w) {
		for(int j = 0; j < in.h; j += background_->h) {
			// The last tile of a row or column is cut to fit: a 100-pixel picture over a 250-pixel
			// interior is drawn 100, 100 and 50 wide.
			SDL_Rect src{0, 0, static_cast<Uint16>(std::min(background_->w, in.w - i)),
				static_cast<Uint16>(std::min(background_->h, in.h - j))};
			video_.blit_surface(in.x + i, in.y + j, background_, &src);
		}
	}
}

void dialog_frame::draw_border()
{
	if(!have_border_) {
		return;
	}
	const SDL_Rect& in = dim_.interior;
	if(in.w > 0) {
		video_.blit_surface(in.x, dim_.exterior.y, scale_surface(top_, in.w, top_->h));
		video_.blit_surface(in.x, in.y + in.h, scale_surface(bottom_, in.w, bottom_->h));
	}
	if(in.h > 0) {
		video_.blit_surface(dim_.exterior.x, in.y, scale_surface(left_, left_->w, in.h));
		video_.blit_surface(in.x + in.w, in.y, scale_surface(right_, right_->w, in.h));
	}
	update_rect(dim_.exterior);
	if(top_left_.null() || bottom_left_.null() || top_right_.null() || bottom_right_.null()) {
		return;
	}
	// Corners line up with the outer corners of the frame, so a large one reaches inwards: 24
	// pixels high on a 10-pixel bottom border, it starts 14 above the interior's lower edge.
	video_.blit_surface(in.x - left_->w, in.y - top_->h, top_left_);
	video_.blit_surface(in.x - left_->w, in.y + in.h + bottom_->h - bottom_left_->h, bottom_left_);
	video_.blit_surface(in.x + in.w + right_->w - top_right_->w, in.y - top_->h, top_right_);
	video_.blit_surface(in.x + in.w + right_->w - bottom_right_->w, in.y + in.h + bottom_->h - bottom_right_->h,
		bottom_right_);
}

SDL_Rect dialog_frame::draw_title(CVideo& video)
{
	return font::draw_text(&video, video.screen_area(), title_font_size, font::colour_title_text, title_, dim_.title.x,
		dim_.title.y, false, TTF_STYLE_BOLD);
}

void dialog_frame::draw()
{
	draw_background();
	draw_border();
	if(!title_.empty()) {
		draw_title(video_);
	}
	if(buttons_ != nullptr) {
		int x = dim_.button_row.x;
		for(button* b : *buttons_) {
			b->set_location(x, dim_.button_row.y);
			x += static_cast<int>(b->width()) + 10;
		}
	}
	if(help_button_ != nullptr) {
		help_button_->set_location(dim_.interior.x + 10, dim_.button_row.y);
	}
}

void dialog_frame::clear_background()
{
	restorer_.reset();
}

bool in_dialog()
{
	return in_dialog_flag;
}

// The old flag is saved before the body sets it, so when a dialog opened from another one ends,
// in_dialog() stays true for the outer one.
dialog_manager::dialog_manager() : cursor_setter_(cursor::NORMAL), saved_in_dialog_(in_dialog_flag)
{
	in_dialog_flag = true;
}

dialog_manager::~dialog_manager()
{
	in_dialog_flag = saved_in_dialog_;
	// Widgets under the mouse learn their hover state again without the mouse moving.
	int x = 0, y = 0;
	input::mouse_state(&x, &y);
	SDL_Event e{};
	e.type = SDL_MOUSEMOTION;
	e.motion.state = 0;
	e.motion.x = static_cast<Uint16>(x);
	e.motion.y = static_cast<Uint16>(y);
	e.motion.xrel = 0;
	e.motion.yrel = 0;
	// SDL copies the event into its queue, so the local variable may go out of scope at once.
	SDL_PushEvent(&e);
}

} // namespace gui
