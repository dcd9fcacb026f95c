#!KPY
# Never ends its turn.
while True:
    pass
