/*
 * Works out where the parts of a dialog go and then moves the widgets there. layout() measures the
 * widgets, fits the whole to the screen and hands the result to set_layout(), which stores it and
 * lays out the frame around it. update_widget_positions() reads only that stored result, so a
 * layout must be set before it runs. Two origins run through the code: dim.x and dim.y are the
 * corner of the content, while the interior rectangle also takes in the preview panes.
 */
#include "widgets/dialog.hpp"

#include "base/log.hpp"
#include "media/map_screen.hpp"
#include "media/marked-up_text.hpp"
#include "media/video.hpp"

#include <algorithm>

#define DBG_DP DBG_LOG(lg::log_domain_display)

namespace gui {

namespace {
constexpr int left_padding = 10;
constexpr int right_padding = 10;
constexpr int image_h_pad = 10;
constexpr int top_padding = 10;
constexpr int bottom_padding = 10;
constexpr int menu_gap = 10;
constexpr int button_column_inset = 10;
constexpr int button_spacing = 5;
} // namespace

// The -1 values mean "not set". menu_height keeps it unless the menu has to shrink, and
// update_widget_positions() then sets no height limit.
dialog::dimension_measurements::dimension_measurements()
	: x(-1)
	, y(-1)
	, interior{0, 0, 0, 0}
	, message{0, 0, 0, 0}
	, textbox{0, 0, 0, 0}
	, menu_width(0)
	, label_x(-1)
	, label_y(-1)
	, menu_x(-1)
	, menu_y(-1)
	, menu_height(-1)
	, image_x(-1)
	, image_y(-1)
	, caption_x(-1)
	, caption_y(-1)
{
}

// A negative coordinate asks for centring on that axis. Sizes come first, then the position, then
// the menu is shortened if the height still does not fit, and only then are the single widgets
// placed, since they depend on all of that.
dialog::dimension_measurements dialog::layout(int xloc, int yloc)
{
	CVideo& screen = video();
	const int scr_w = screen.width();
	const int scr_h = screen.height();

	dimension_measurements dim;
	dim.x = xloc;
	dim.y = yloc;

	int text_widget_width = 0, text_widget_height = 0;
	if(text_widget_ != nullptr) {
		const SDL_Rect area = font::text_area(text_widget_->text(), message_font_size);
		// The box grows to show its text but takes at most half the screen: on an 800-pixel screen
		// a 350-pixel box with 600 pixels of text becomes 400 wide.
		dim.textbox.w = static_cast<Uint16>(
			std::min<int>(scr_w / 2, std::max<int>(area.w, static_cast<int>(text_widget_->width()))));
		dim.textbox.h = static_cast<Uint16>(
			std::min<int>(scr_h / 2, std::max<int>(area.h, static_cast<int>(text_widget_->height()))));
		text_widget_width = dim.textbox.w;
		if(text_widget_->get_label() != nullptr) {
			text_widget_width += static_cast<int>(text_widget_->get_label()->width());
		}
		text_widget_height = dim.textbox.h + message_font_size;
	}

	menu& m = get_menu();
	// The height tells whether there is a menu, because get_menu() returns the shared empty one
	// when the dialog has none.
	const bool have_menu = m.height() > 0;

	if(!message_->caption().empty()) {
		dim.message.w = static_cast<Uint16>(message_->width());
		dim.message.h = static_cast<Uint16>(message_->height());
	}
	const int message_height = dim.message.h;

	int caption_width = 0, caption_height = 0;
	if(image_ != nullptr && image_->caption() != nullptr) {
		caption_width = static_cast<int>(image_->caption()->width());
		caption_height = static_cast<int>(image_->caption()->height());
	}

	int check_button_height = 0, left_check_button_height = 0;
	for(const auto& entry : button_pool_) {
		const int h = static_cast<int>(entry.first->height()) + button_spacing;
		switch(entry.second) {
		case BUTTON_EXTRA:
		case BUTTON_CHECKBOX:
			check_button_height += h;
			break;
		case BUTTON_EXTRA_LEFT:
		case BUTTON_CHECKBOX_LEFT:
			left_check_button_height += h;
			break;
		// Standard and help buttons take no room in the content; the frame counts its button row
		// itself.
		default:
			break;
		}
	}
	// The two columns stand side by side, so only the taller one counts: two 20-pixel buttons on
	// the right and one on the left need 50, not 75.
	const int button_height_padding = std::max(check_button_height, left_check_button_height);

	int left_preview_pane_width = 0, right_preview_pane_width = 0, preview_pane_height = 0;
	int above_left_preview_pane_width = 0, above_right_preview_pane_width = 0, above_preview_pane_height = 0;
	for(preview_pane* pane : preview_panes_) {
		const SDL_Rect& r = pane->location();
		if(pane->show_above()) {
			above_preview_pane_height = std::max<int>(above_preview_pane_height, r.h);
			(pane->left_side() ? above_left_preview_pane_width : above_right_preview_pane_width) += r.w;
		} else {
			preview_pane_height = std::max<int>(preview_pane_height, r.h);
			(pane->left_side() ? left_preview_pane_width : right_preview_pane_width) += r.w;
		}
	}
	const int preview_pane_width = left_preview_pane_width + right_preview_pane_width;
	const int above_preview_pane_width = above_left_preview_pane_width + above_right_preview_pane_width;

	// A vertical gap despite its name, needed only when a message and a menu follow each other.
	const int menu_hpadding = (message_height != 0 && have_menu) ? menu_gap : 0;
	const int horizontal_padding = left_padding + right_padding + (image_ != nullptr ? image_h_pad : 0);
	const int vertical_padding = top_padding + bottom_padding + menu_hpadding;
	const int image_width = image_ == nullptr ? 0 : static_cast<int>(image_->width());
	const int image_height = image_ == nullptr ? 0 : static_cast<int>(image_->height());
	const int image_gap = image_ == nullptr ? 0 : image_h_pad;

	int menu_width = static_cast<int>(m.width());
	if(menu_width + image_width + preview_pane_width + horizontal_padding > scr_w) {
		// The menu is what gives way when the row is too wide. With an 800-pixel screen, a
		// 100-pixel image, 200 pixels of panes and 30 of padding, it gets 470. The result can be
		// negative, hence the clamp before the unsigned cast below.
		menu_width = scr_w - image_width - horizontal_padding - left_preview_pane_width - right_preview_pane_width;
	}

	// Menu, message and caption share their width with the image, but the text box row does not,
	// so the two sums are compared as a whole.
	const int content_width = std::max(horizontal_padding + image_width
										   + std::max({menu_width, static_cast<int>(dim.message.w), caption_width}),
		left_padding + right_padding + text_widget_width);

	if(have_menu && preview_panes_.empty() && horizontal_padding + image_width + menu_width < content_width) {
		// Without panes the menu is stretched to fill the content, for example under a long
		// message.
		menu_width = content_width - image_width - horizontal_padding;
	}
	dim.menu_width = static_cast<unsigned>(std::max(menu_width, 0));

	// Caption and message are stacked beside the image, so the taller side sets the height.
	const int top_height = std::max(caption_height + message_height, image_height);
	const int content_height =
		text_widget_height + button_height_padding + vertical_padding + top_height + static_cast<int>(m.height());

	int interior_w = std::max(content_width, above_preview_pane_width);
	int interior_h = std::max(preview_pane_height, content_height);

	// The panes count in the centring: content of 400 and panes of 200 on an 800-pixel screen
	// start at 100, and the content itself begins after the left panes.
	int interior_x = xloc >= 0 ? xloc : scr_w / 2 - (interior_w + preview_pane_width) / 2;
	int interior_y = yloc >= 0 ? yloc : scr_h / 2 - (interior_h + above_preview_pane_height) / 2;
	interior_x = std::max(interior_x, 0);
	interior_y = std::max(interior_y, 0);

	DBG_DP << "above_preview_pane_height: " << above_preview_pane_height << "; "
		   << "dim.interior.y: " << scr_h / 2 << " - " << (interior_h + above_preview_pane_height) / 2 << " = "
		   << interior_y << "; "
		   << "dim.interior.h: " << interior_h << "\n";

	// One negative coordinate is enough to derive both content coordinates from the interior, so a
	// given x is then moved right by the width of the left panes.
	if(dim.x < 0 || dim.y < 0) {
		dim.x = interior_x + left_preview_pane_width;
		dim.y = interior_y + above_preview_pane_height;
	}
	if(dim.x + interior_w > scr_w) {
		dim.x = scr_w - interior_w;
		interior_x = std::min(interior_x, dim.x);
	}
	dialog_frame& frame = get_frame();
	const int frame_top_pad = frame.top_padding();
	const int frame_bottom_pad = frame.bottom_padding();
	if(interior_h + dim.y + frame_bottom_pad > scr_h) {
		// Moves the dialog up until the button row and border fit: height 500 with 50 below on a
		// 600-pixel screen gives y 50. The top padding is the lower limit, so the title stays
		// visible even if the bottom does not fit.
		dim.y = std::max(scr_h - interior_h - frame_bottom_pad, frame_top_pad);
		interior_y = std::min(interior_y, dim.y);
	}

	// The panes are added only now, because the checks above compare the size of the content
	// alone.
	interior_w += preview_pane_width;
	interior_h += above_preview_pane_height;

	const int menu_current_height = static_cast<int>(m.height());
	const int room_below = scr_h - interior_y - frame_bottom_pad;
	if(room_below < interior_h && menu_current_height > 0) {
		// The menu takes the whole shortage: room for 500, an interior of 650 and a menu of 300
		// leave it 150. At least 1 is kept, as a negative value would read as "no limit".
		dim.menu_height = std::max(room_below - interior_h + menu_current_height, 1);
		interior_h -= menu_current_height - dim.menu_height;
	}

	dim.interior = SDL_Rect{static_cast<Sint16>(interior_x), static_cast<Sint16>(interior_y),
		static_cast<Uint16>(std::max(interior_w, 0)), static_cast<Uint16>(std::max(interior_h, 0))};

	// Panes: beside the content from the outside in, above it from the centre out.
	int left_x = interior_x;
	// Right-hand panes start where the content ends, so this must use content_width and not
	// interior_w, which already includes the panes.
	int right_x = interior_x + left_preview_pane_width + content_width;
	int above_left_x = interior_x + interior_w / 2;
	int above_right_x = above_left_x;
	for(preview_pane* pane : preview_panes_) {
		SDL_Rect area = pane->location();
		if(pane->show_above()) {
			area.y = static_cast<Sint16>(interior_y);
			area.h = static_cast<Uint16>(above_preview_pane_height);
			if(pane->left_side()) {
				above_left_x -= area.w;
				area.x = static_cast<Sint16>(above_left_x);
			} else {
				area.x = static_cast<Sint16>(above_right_x);
				above_right_x += area.w;
			}
		} else {
			area.y = static_cast<Sint16>(dim.y);
			area.h = static_cast<Uint16>(interior_h);
			if(pane->left_side()) {
				area.x = static_cast<Sint16>(left_x);
				left_x += area.w;
			} else {
				area.x = static_cast<Sint16>(right_x);
				right_x += area.w;
			}
		}
		dim.panes[pane] = area;
	}

	const int text_widget_y = dim.y + top_padding - 6 + menu_hpadding + top_height;
	if(text_widget_ != nullptr) {
		// The difference of the two widths is the label's width, so the box starts right after its
		// label.
		dim.textbox.x = static_cast<Sint16>(left_padding + dim.x + (text_widget_width - dim.textbox.w));
		dim.textbox.y = static_cast<Sint16>(text_widget_y + (text_widget_height - dim.textbox.h) / 2);
		dim.label_x = left_padding + dim.x;
		dim.label_y = dim.textbox.y;
		dim.menu_x = left_padding + dim.x + image_width + image_gap;
		dim.menu_y =
			top_padding + dim.y + menu_hpadding + top_height + static_cast<int>(text_widget_->height()) + top_padding;
	} else {
		dim.menu_x = left_padding + dim.x + image_width + image_gap;
		dim.menu_y = top_padding + dim.y + menu_hpadding + top_height;
	}

	dim.message.x = static_cast<Sint16>(left_padding + dim.x);
	dim.message.y = static_cast<Sint16>(top_padding + dim.y + caption_height);
	if(image_ != nullptr) {
		dim.image_x = left_padding + dim.x;
		dim.image_y = top_padding + dim.y;
		dim.caption_x = left_padding + dim.x + image_width + image_gap;
		dim.caption_y = top_padding + dim.y;
		// Overrides the x set above, so that the message stands beside the image and under the
		// caption.
		dim.message.x = static_cast<Sint16>(left_padding + dim.x + image_width + image_gap);
	}

	if(!extra_buttons_.empty()) {
		const int start = text_widget_y + text_widget_height + menu_hpadding + button_spacing + menu_current_height;
		int left_y = start, right_y = start;
		for(const auto& entry : button_pool_) {
			dialog_button* btn = entry.first;
			const int w = static_cast<int>(btn->width());
			const int h = static_cast<int>(btn->height());
			switch(entry.second) {
			case BUTTON_EXTRA_LEFT:
			case BUTTON_CHECKBOX_LEFT:
				dim.buttons[btn] = {dim.x + button_column_inset, left_y};
				left_y += h + button_spacing;
				break;
			case BUTTON_EXTRA:
			case BUTTON_CHECKBOX:
				// Aligned by the right edge: with dim.x 200, content 400 wide and a 100-pixel
				// button, x is 490 and the button ends 10 inside the content. Each column then
				// moves down by the same step that was summed for the height.
				dim.buttons[btn] = {dim.x - button_column_inset + content_width - w, right_y};
				right_y += h + button_spacing;
				break;
			default:
				break;
			}
		}
	}

	set_layout(dim);
	return dim;
}

// A changed layout has to be passed through here, since the frame keeps its own rectangles and
// would otherwise be drawn in the old place.
void dialog::set_layout(const dimension_measurements& new_dim)
{
	dim_ = new_dim;
	get_frame().layout_rect(dim_.interior);
}

// Joins the widgets to the event context and moves them to the stored places. Text box labels and
// image captions are only moved, because they join together with their owner.
void dialog::update_widget_positions()
{
	for(preview_pane* pane : preview_panes_) {
		pane->join();
		const auto it = dim_.panes.find(pane);
		// A pane that the stored layout does not name keeps its present location.
		if(it != dim_.panes.end()) {
			pane->set_location(it->second);
		}
	}
	if(text_widget_ != nullptr) {
		text_widget_->join();
		text_widget_->set_location(dim_.textbox);
		if(text_widget_->get_label() != nullptr) {
			text_widget_->get_label()->set_location(dim_.label_x, dim_.label_y);
		}
	}
	menu& m = get_menu();
	if(m.height() > 0) {
		m.join();
		// Digits pick menu items only when there is no text box, where they could be meant as
		// typed text.
		m.set_numeric_keypress_selection(text_widget_ == nullptr);
		m.set_width(dim_.menu_width);
		m.set_max_width(static_cast<int>(dim_.menu_width));
		if(dim_.menu_height >= 0) {
			m.set_max_height(dim_.menu_height);
		}
		m.set_location(dim_.menu_x, dim_.menu_y);
	}
	if(image_ != nullptr) {
		image_->join();
		image_->set_location(dim_.image_x, dim_.image_y);
		if(image_->caption() != nullptr) {
			image_->caption()->set_location(dim_.caption_x, dim_.caption_y);
		}
	}
	// Goes by the stored layout and not by the button pool, so a button without an entry there is
	// neither joined nor moved.
	for(const auto& entry : dim_.buttons) {
		entry.first->join();
		entry.first->set_location(entry.second.first, entry.second.second);
	}
	// These buttons are joined but not moved, as layout() records no place for them;
	// dialog_frame::draw() places the buttons the frame was given.
	for(button* btn : standard_buttons_) {
		btn->join();
	}
	if(help_button_ != nullptr) {
		help_button_->join();
	}
	message_->set_location(dim_.message);
	message_->join();
}

} // namespace gui
