"""Prints the documentation of the game module korvane: its functions and
its types with their members, as the game's command line shows it."""

import korvane


def _members(kind):
    methods = []
    fields = []
    for name, value in vars(kind).items():
        if name.startswith("_"):
            continue
        doc = getattr(value, "__doc__", None) or ""
        if callable(value):
            methods.append((name, doc))
        else:
            fields.append((name, doc))
    return methods, fields


def _indent(text, by):
    return "\n".join(by + line for line in text.strip().splitlines())


def document():
    out = ["korvane", "=======", "", korvane.__doc__, "", "Functions", "---------", ""]
    types = []
    for name, value in vars(korvane).items():
        if name.startswith("_"):
            continue
        if isinstance(value, type):
            types.append((name, value))
        elif callable(value):
            out.append(name + "()")
            out.append(_indent(value.__doc__ or "", "    "))
            out.append("")
    out += ["Types", "-----", ""]
    for name, kind in types:
        out.append("korvane." + name)
        out.append(_indent(kind.__doc__ or "", "    "))
        methods, fields = _members(kind)
        for member, doc in methods:
            out.append("    " + member + "()")
            out.append(_indent(doc, "        "))
        for member, doc in fields:
            out.append("    " + member)
            out.append(_indent(doc, "        "))
        out.append("")
    return "\n".join(out)


print(document())
