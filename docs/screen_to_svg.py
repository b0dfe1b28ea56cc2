#!/usr/bin/env python3
"""Draws a terminal screen, as `tmux capture-pane -p` prints it, as an SVG.

Usage: screen_to_svg.py COLUMNS ROWS CURSOR_X CURSOR_Y TITLE < SCREEN > OUT.svg

Every character sits in its cell of a fixed grid: a wide (CJK) character takes
two cells, as in the terminal, so the columns line up whatever font the viewer
picks. The box-drawing characters are drawn as lines, the way terminals draw
them, so that the box is closed in any font. The same screen always gives the
same bytes: integer coordinates, no dates, no random identifiers.
"""
import sys
import unicodedata

CELL_WIDTH = 9          # pixels per cell; a 15 px monospace glyph is about 9 wide
LINE_HEIGHT = 20
FONT_SIZE = 15
BASELINE = 15           # from the top of a row
PADDING = 16
TITLE_BAR = 30

BACKGROUND = "#1d1f21"
TITLE_BACKGROUND = "#2d2f33"
FOREGROUND = "#d8dee4"
DIM = "#8a9199"
FONTS = ("'DejaVu Sans Mono', Menlo, Consolas, 'Liberation Mono', "
         "'Noto Sans Mono CJK SC', 'Noto Sans CJK SC', 'Source Han Sans SC', "
         "'Microsoft YaHei', 'PingFang SC', monospace")

# For each box-drawing character, the arms that leave the cell's centre.
BOX_ARMS = {
    "─": "lr", "━": "lr", "│": "ud", "┃": "ud",
    "┌": "rd", "┐": "ld", "└": "ru", "┘": "lu",
    "├": "udr", "┤": "udl", "┬": "lrd", "┴": "lru", "┼": "lrud",
}


def width(character):
    return 2 if unicodedata.east_asian_width(character) in ("W", "F") else 1


def escape(text):
    return text.replace("&", "&amp;").replace("<", "&lt;").replace(">", "&gt;")


def cells(line):
    """The line's characters with the column each starts at."""
    column = 0
    for character in line:
        yield column, character
        column += width(character)


def box_path(rows, left, top):
    """One path for every box-drawing character: runs of horizontal arms
    joined, vertical arms per cell (they meet the rows above and below)."""
    horizontal = []
    vertical = []
    half = CELL_WIDTH // 2
    for row, line in enumerate(rows):
        y_middle = top + row * LINE_HEIGHT + LINE_HEIGHT // 2
        y_top = top + row * LINE_HEIGHT
        run_start = None
        run_end = None
        for column, character in cells(line):
            arms = BOX_ARMS.get(character)
            x_left = left + column * CELL_WIDTH
            x_middle = x_left + half
            if arms is None:
                continue
            start = x_left if "l" in arms else (x_middle if "r" in arms else None)
            end = x_left + CELL_WIDTH if "r" in arms else (x_middle if "l" in arms else None)
            if start is not None:
                if run_end is not None and run_end == start:
                    run_end = end
                else:
                    if run_start is not None:
                        horizontal.append((run_start, y_middle, run_end))
                    run_start, run_end = start, end
            if "u" in arms:
                vertical.append((x_middle, y_top, y_middle))
            if "d" in arms:
                vertical.append((x_middle, y_middle, y_top + LINE_HEIGHT))
        if run_start is not None:
            horizontal.append((run_start, y_middle, run_end))
    # Vertical arms that meet are joined too.
    vertical.sort()
    joined = []
    for x, y1, y2 in vertical:
        if joined and joined[-1][0] == x and joined[-1][2] == y1:
            joined[-1] = (x, joined[-1][1], y2)
        else:
            joined.append((x, y1, y2))
    parts = [f"M{x1} {y}H{x2}" for x1, y, x2 in horizontal]
    parts += [f"M{x} {y1}V{y2}" for x, y1, y2 in joined]
    return "".join(parts)


def text_lines(rows, left, top):
    """The characters, each placed at its cell: a <text> per run of narrow
    characters (with the x of each), and one per wide character, which some
    renderers would otherwise set at the font's own advance."""
    out = []

    def emit(run, y):
        xs = " ".join(str(left + column * CELL_WIDTH) for column, _ in run)
        text = escape("".join(character for _, character in run))
        out.append(f'<text x="{xs}" y="{y}">{text}</text>')

    for row, line in enumerate(rows):
        y = top + row * LINE_HEIGHT + BASELINE
        run = []
        for column, character in cells(line):
            if character == " " or character in BOX_ARMS or width(character) == 2:
                if run:
                    emit(run, y)
                    run = []
                if width(character) == 2:
                    emit([(column, character)], y)
            else:
                run.append((column, character))
        if run:
            emit(run, y)
    return out


def main():
    columns, rows_count, cursor_x, cursor_y = (int(value) for value in sys.argv[1:5])
    title = sys.argv[5]
    rows = sys.stdin.read().split("\n")[:rows_count]
    rows += [""] * (rows_count - len(rows))

    total_width = 2 * PADDING + columns * CELL_WIDTH
    total_height = TITLE_BAR + 2 * PADDING + rows_count * LINE_HEIGHT
    left = PADDING
    top = TITLE_BAR + PADDING

    out = [
        f'<svg xmlns="http://www.w3.org/2000/svg" width="{total_width}" height="{total_height}" '
        f'viewBox="0 0 {total_width} {total_height}" role="img">',
        f"<title>{escape(title)}</title>",
        f'<rect width="{total_width}" height="{total_height}" rx="8" fill="{BACKGROUND}"/>',
        f'<path d="M0 {TITLE_BAR}V8a8 8 0 0 1 8-8H{total_width - 8}a8 8 0 0 1 8 8V{TITLE_BAR}Z" '
        f'fill="{TITLE_BACKGROUND}"/>',
        f'<circle cx="20" cy="15" r="6" fill="#ff5f57"/>',
        f'<circle cx="40" cy="15" r="6" fill="#febc2e"/>',
        f'<circle cx="60" cy="15" r="6" fill="#28c840"/>',
        f'<text x="{total_width // 2}" y="20" fill="{DIM}" font-family="{FONTS}" font-size="13" '
        f'text-anchor="middle">{escape(title)}</text>',
        f'<path d="{box_path(rows, left, top)}" stroke="{FOREGROUND}" stroke-width="1.5" stroke-linecap="square" fill="none"/>',
        f'<g fill="{FOREGROUND}" font-family="{FONTS}" font-size="{FONT_SIZE}" xml:space="preserve">',
    ]
    out += text_lines(rows, left, top)
    out.append("</g>")
    # The cursor, a block in the cell after the prompt.
    out.append(f'<rect x="{left + cursor_x * CELL_WIDTH}" y="{top + cursor_y * LINE_HEIGHT + 1}" '
               f'width="{CELL_WIDTH}" height="{LINE_HEIGHT - 2}" fill="{FOREGROUND}" opacity="0.7"/>')
    out.append("</svg>")
    sys.stdout.write("\n".join(out) + "\n")


if __name__ == "__main__":
    main()
