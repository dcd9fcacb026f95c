"""Reads a scripted AI and checks it before it may run.

parse(path) returns (code, context) for safe.safe_exec. The script must be a
file inside one of the "data/ais" folders under the base directories in
`pathes`. It is refused (ValueError) when it names anything starting with "_",
reaches for frames, code or formatting by attribute, imports anything but
korvane and math, uses a built-in that reaches out of the script, or nests
its functions, classes and comprehensions deeper than MAX_SCOPE_NESTING.
"""

import ast
import os
import re

# Base directories whose "data/ais" folders hold the scripts; set by the game.
pathes = []

MAX_SCRIPT_BYTES = 1 << 20
# Checking costs some 700 bytes for each word or sign of a script: counted
# first, cheaply, they bound the check's memory to some 30 MB. A real script
# holds a few thousand.
MAX_SCRIPT_TOKENS = 40000
# Compiling a function nested in others costs more the deeper it lies: nested
# no deeper than this, the worst script of MAX_SCRIPT_TOKENS words and signs
# (lambdas nested to the bound, one after the other) is checked in some
# 41 MB above a trivial one. A real script nests two or three deep.
MAX_SCOPE_NESTING = 10
_SCOPES = (ast.FunctionDef, ast.AsyncFunctionDef, ast.Lambda, ast.ClassDef, ast.ListComp, ast.SetComp,
           ast.DictComp, ast.GeneratorExp)
_TOKEN = re.compile(r"\w+|[^\s\w]")
ALLOWED_IMPORTS = ("korvane", "math")

# Built-ins that read files, run text as code or reach objects by name.
REFUSED_NAMES = frozenset((
    "open", "exec", "eval", "compile", "getattr", "setattr", "delattr", "hasattr",
    "globals", "locals", "vars", "dir", "input", "breakpoint", "help", "memoryview",
    "type", "object", "super", "classmethod", "staticmethod", "property", "format",
    "exit", "quit", "copyright", "credits", "license", "id", "bytearray", "bytes",
    "callable", "iter", "next", "aiter", "anext", "issubclass",
))

# Attributes of frames, generators, code, tracebacks and functions, and the
# methods that look attributes up from text.
REFUSED_ATTRIBUTES = frozenset(("format", "format_map", "mro", "with_traceback"))
REFUSED_ATTRIBUTE_PREFIXES = ("gi_", "cr_", "ag_", "f_", "tb_", "co_", "func_")


class ScriptRefused(ValueError):
    pass


def _inside(path, folder):
    folder = os.path.realpath(folder)
    return os.path.commonpath([folder, path]) == folder and path != folder


def _script_file(path):
    if not isinstance(path, str) or not path:
        raise ScriptRefused("no script file")
    real = os.path.realpath(path)
    for base in pathes:
        if isinstance(base, str) and _inside(real, os.path.join(base or ".", "data", "ais")):
            return real
    raise ScriptRefused("the script %r lies outside the script folders" % path)


def _refuse(node, what):
    raise ScriptRefused("line %s: %s" % (getattr(node, "lineno", "?"), what))


def _check_name(node, name):
    if name.startswith("_"):
        _refuse(node, "the name %r starts with '_'" % name)
    if name in REFUSED_NAMES:
        _refuse(node, "the built-in %r is not available to scripts" % name)


def _check_attribute(node, attr):
    if attr.startswith("_") or attr in REFUSED_ATTRIBUTES or attr.startswith(REFUSED_ATTRIBUTE_PREFIXES):
        _refuse(node, "the attribute %r is not available to scripts" % attr)


def _check_nesting(tree):
    stack = [(tree, 0)]
    while stack:
        node, depth = stack.pop()
        if isinstance(node, _SCOPES):
            depth += 1
            if depth > MAX_SCOPE_NESTING:
                _refuse(node, "functions, classes and comprehensions nest more than %d deep" % MAX_SCOPE_NESTING)
        stack.extend((child, depth) for child in ast.iter_child_nodes(node))


def _check(tree):
    for node in ast.walk(tree):
        if isinstance(node, ast.Name):
            _check_name(node, node.id)
        elif isinstance(node, ast.Attribute):
            _check_attribute(node, node.attr)
        elif isinstance(node, (ast.FunctionDef, ast.AsyncFunctionDef, ast.ClassDef)):
            _check_name(node, node.name)
        elif isinstance(node, ast.arg):
            _check_name(node, node.arg)
        elif isinstance(node, ast.keyword):
            if node.arg is not None:
                _check_name(node, node.arg)
        elif isinstance(node, ast.alias):
            if node.asname is not None:
                _check_name(node, node.asname)
        elif isinstance(node, ast.Import):
            for alias in node.names:
                if alias.name not in ALLOWED_IMPORTS:
                    _refuse(node, "scripts may import only korvane and math, not %r" % alias.name)
        elif isinstance(node, ast.ImportFrom):
            if node.level != 0 or node.module not in ALLOWED_IMPORTS:
                _refuse(node, "scripts may import only korvane and math")
            for alias in node.names:
                if alias.name == "*":
                    _refuse(node, "scripts may not import '*'")
                # What is imported from a module is an attribute of it, and becomes a name.
                _check_attribute(node, alias.name)
                _check_name(node, alias.name)
        elif isinstance(node, (ast.Global, ast.Nonlocal)):
            for name in node.names:
                _check_name(node, name)
        elif isinstance(node, ast.ExceptHandler):
            if node.name is not None:
                _check_name(node, node.name)
        elif isinstance(node, (ast.MatchAs, ast.MatchStar)):
            if node.name is not None:
                _check_name(node, node.name)
        elif isinstance(node, ast.MatchMapping):
            if node.rest is not None:
                _check_name(node, node.rest)
        elif isinstance(node, ast.MatchClass):
            # A class pattern fetches these attributes of the subject.
            for name in node.kwd_attrs:
                _check_attribute(node, name)
        elif isinstance(node, (ast.Await, ast.AsyncFor, ast.AsyncWith)):
            _refuse(node, "scripts may not use coroutines")


# Every pass of a loop calls this built-in of safe.py, so that a loop whose
# body shares its line still spends steps. Scripts cannot name it ("_").
STEP_NAME = "_korvane_step"


class _CountLoops(ast.NodeTransformer):
    def _count(self, node):
        self.generic_visit(node)
        step = ast.Expr(ast.Call(ast.Name(STEP_NAME, ast.Load()), [], []))
        node.body.insert(0, ast.copy_location(step, node))
        return node

    visit_For = _count
    visit_While = _count


def parse_text(text, filename="<script>"):
    """The checked code of script text; used by parse and by the tests."""
    if not isinstance(text, str):
        raise ScriptRefused("the script is no text")
    if len(text) > MAX_SCRIPT_BYTES:
        raise ScriptRefused("the script is longer than %d bytes" % MAX_SCRIPT_BYTES)
    for count, _ in enumerate(_TOKEN.finditer(text), 1):
        if count > MAX_SCRIPT_TOKENS:
            raise ScriptRefused("the script holds more than %d words and signs" % MAX_SCRIPT_TOKENS)
    tree = ast.parse(text, filename, "exec")
    _check_nesting(tree)
    _check(tree)
    tree = ast.fix_missing_locations(_CountLoops().visit(tree))
    return compile(tree, filename, "exec", dont_inherit=True)


def parse(path):
    real = _script_file(path)
    with open(real, "rb") as f:
        data = f.read(MAX_SCRIPT_BYTES + 1)
    if len(data) > MAX_SCRIPT_BYTES:
        raise ScriptRefused("the script is longer than %d bytes" % MAX_SCRIPT_BYTES)
    text = data.decode("utf-8")
    code = parse_text(text, os.path.basename(real))
    return code, {"script": os.path.basename(real)}
