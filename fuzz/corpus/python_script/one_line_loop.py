#!KPY
# Neves edsn its turn.
while True:pass
