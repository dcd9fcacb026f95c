"""Runs a checked scripted AI with few built-ins and a budget of trace events.

safe_exec(code, context) runs code from parse.parse in fresh globals. Once the
script has spent `budget` trace events (calls and lines), every further event
raises ScriptBudgetExceeded, so catching it does not let the script go on.
"""

import builtins
import math as _math
import sys
import types

budget = 2000000

# The longest range a script may build; loops over it still spend the budget.
MAX_RANGE = 1000000


class ScriptBudgetExceeded(BaseException):
    pass


def _bounded_range(*args):
    r = range(*args)
    if len(r) > MAX_RANGE:
        raise ValueError("range longer than %d" % MAX_RANGE)
    return r


# The part of math that computes on floats and small numbers only.
_MATH_NAMES = ("sqrt", "floor", "ceil", "fabs", "exp", "log", "log10", "log2", "sin", "cos", "tan", "asin",
               "acos", "atan", "atan2", "hypot", "degrees", "radians", "isfinite", "isinf", "isnan", "copysign",
               "trunc", "pi", "e", "inf", "nan", "tau")
# A module, not a class: a class would hand out its mro() and with it object.
_math_view = types.ModuleType("math")
for _name in _MATH_NAMES:
    setattr(_math_view, _name, getattr(_math, _name))
del _name


def _restricted_import(name, globals=None, locals=None, fromlist=(), level=0):
    if level != 0:
        raise ImportError("scripts may import only korvane and math")
    if name == "math":
        for wanted in fromlist or ():
            if wanted not in _MATH_NAMES:
                raise ImportError("scripts may import from math only %s" % ", ".join(_MATH_NAMES))
        return _math_view
    if name == "korvane":
        return __import__("korvane")
    raise ImportError("scripts may import only korvane and math, not %r" % name)


_BUILTIN_NAMES = ("abs", "all", "any", "bool", "dict", "divmod", "enumerate", "filter", "float", "frozenset", "int",
                  "isinstance", "len", "list", "map", "max", "min", "reversed", "round", "set", "sorted", "str",
                  "sum", "tuple", "zip", "print", "chr", "ord", "slice", "pow", "repr", "hash", "Exception",
                  "ArithmeticError", "AssertionError", "AttributeError", "IndexError", "KeyError", "LookupError",
                  "NameError", "OverflowError", "RuntimeError", "StopIteration", "TypeError", "ValueError",
                  "ZeroDivisionError", "True", "False", "None", "NotImplemented")


def _step():
    """Called by every pass of a loop: a Python call, so the trace counts it."""


def _safe_builtins():
    table = {name: getattr(builtins, name) for name in _BUILTIN_NAMES}
    table["_korvane_step"] = _step
    table["range"] = _bounded_range
    table["__import__"] = _restricted_import
    table["__build_class__"] = builtins.__build_class__
    return table


def safe_exec(code, context):
    name = "script"
    if isinstance(context, dict) and isinstance(context.get("script"), str):
        name = context["script"]
    scope = {"__builtins__": _safe_builtins(), "__name__": name}
    left = [budget]

    def tracer(frame, event, arg):
        left[0] -= 1
        if left[0] < 0:
            raise ScriptBudgetExceeded("the script ran out of its %d steps" % budget)
        return tracer

    old = sys.gettrace()
    sys.settrace(tracer)
    try:
        exec(code, scope)
    finally:
        sys.settrace(old)
