#!KPY
# Climbs from a plain value to every class of the interpreter.
classes = ().__class__.__bases__[0].__subclasses__()
